#!/usr/bin/env bash
# The program's shape: one driver steps the game (only the session calls
# stepGame in the host), the native program holds no web code, and no source
# file of src/ reaches back through its includes to itself (a header and its
# source count as one unit).
# usage: host_shape_test.sh KOVA_BINARY SOURCE_DIR
set -euo pipefail
kova=$1
src=$2/src
status=0
steppers=$(grep -rlE '\bstepGame\s*\(' "$src/host" | sed "s|^$src/||" | sort)
if [ "$steppers" != "host/session.cpp" ]; then
    echo "the game is stepped outside the session:" >&2
    echo "$steppers" >&2
    status=1
fi
web=$(nm -C "$kova" | grep -E ' (kova_(start|tick|watch|frame|cells|dump)|.*Web(Session|Platform|Recording))' || true)
if [ -n "$web" ]; then
    echo "web code in the native program:" >&2
    echo "$web" | head >&2
    status=1
fi
# Include edges between units (a file without its extension), for tsort: a
# loop is a circle of units including one another.
edges=$(cd "$src" && grep -rHoE '^\s*#\s*include\s+"[^"]+"' --include='*.cpp' --include='*.h' . |
    sed -E 's|^\./([^:]+):.*"([^"]+)"|\1 \2|' |
    awk '{ a = $1; b = $2; sub(/\.(cpp|h)$/, "", a); sub(/\.(cpp|h)$/, "", b); if (a != b) print a, b }')
if ! loops=$(echo "$edges" | tsort 2>&1 >/dev/null) || [ -n "$loops" ]; then
    echo "files of src/ that include one another in a circle:" >&2
    echo "$loops" >&2
    status=1
fi
exit $status
