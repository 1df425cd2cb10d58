#!/usr/bin/env bash
# The game core stands alone: libkova_game.a has no writable data (nm shows no
# B, b, D or d symbol), and no core file includes anything of the host or of
# an operating system (only the core's own headers and the C++ standard ones).
# usage: core_boundary_test.sh LIBKOVA_GAME SOURCE_DIR
set -euo pipefail
lib=$1
src=$2/src
status=0
writable=$(nm -C "$lib" | grep -E ' [BbDd] ' || true)
if [ -n "$writable" ]; then
    echo "writable data in $lib:" >&2
    echo "$writable" >&2
    status=1
fi
core="$src/state $src/data $src/game $src/piece $src/field $src/grade $src/render $src/fx"
# Quoted includes must name a core folder; angle includes must be standard C++ headers (no .h).
bad=$(grep -rnE '^\s*#\s*include' $core | grep -vE '#\s*include\s+"(state|data|game|piece|field|grade|render|fx)/' \
    | grep -vE '#\s*include\s+<[a-z_]+>' || true)
if [ -n "$bad" ]; then
    echo "core files reaching outside the core:" >&2
    echo "$bad" >&2
    status=1
fi
[ $status -eq 0 ] && echo "core boundary: no writable data, no host or system includes"
exit $status
