#!/usr/bin/env bash
# The game core stands alone: libkova_game.a has no writable data (nm shows no
# B, b, D or d symbol), no core file includes anything of the host or of an
# operating system (only the core's own headers and the C++ standard ones), and
# includes run one way, from the frame step down to the player record.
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
# The core's folders, lowest first: each includes only itself and those before it.
layers=(state data grade field piece render fx step)
core=$src/core
names=$(IFS='|'; echo "${layers[*]}")
# Every file of the core sits in one of those folders.
strays=$(find "$core" -type f | grep -vE "^$core/($names)/" || true)
if [ -n "$strays" ]; then
    echo "core files outside the listed folders (add the folder to the layers):" >&2
    echo "$strays" >&2
    status=1
fi
# Quoted includes must name a core folder; angle includes must be standard C++ headers (no .h).
bad=$(grep -rnE '^\s*#\s*include' $core | grep -vE "#\s*include\s+\"core/($names)/" \
    | grep -vE '#\s*include\s+<[a-z_]+>' || true)
if [ -n "$bad" ]; then
    echo "core files reaching outside the core:" >&2
    echo "$bad" >&2
    status=1
fi
for i in "${!layers[@]}"; do
    below=$(IFS='|'; echo "${layers[*]:0:i+1}")
    up=$(grep -rnE '^\s*#\s*include\s+"' "$core/${layers[i]}" | grep -vE "#\s*include\s+\"core/($below)/" || true)
    if [ -n "$up" ]; then
        echo "${layers[i]}/ including a folder above it:" >&2
        echo "$up" >&2
        status=1
    fi
done
[ $status -eq 0 ] && echo "core boundary: no writable data, no host or system includes, includes run one way"
exit $status
