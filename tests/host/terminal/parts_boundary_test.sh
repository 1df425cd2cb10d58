#!/usr/bin/env bash
# The terminal backend is made of parts that do not call each other in a
# circle: the includes between its files (X.h or X.cpp including Y.h) have no
# loop, and a class's methods are defined only in the .cpp beside the header
# that declares it (one class spread over files that call each other would
# hide a loop from the include check).
# usage: parts_boundary_test.sh SOURCE_DIR
set -euo pipefail
dir=$1/src/host/terminal
status=0

edges=$(for file in "$dir"/*.h "$dir"/*.cpp; do
    module=$(basename "${file%.*}")
    grep -oE '^#include "host/terminal/[a-z0-9_]+\.h"' "$file" | sed -E 's|.*/([a-z0-9_]+)\.h"|\1|' |
        while read -r used; do
            [ "$used" != "$module" ] && echo "$module $used"
        done
done || true)
if ! loop=$(echo "$edges" | tsort 2>&1 >/dev/null) || [ -n "$loop" ]; then
    echo "the terminal backend's files include each other in a loop:" >&2
    echo "$loop" >&2
    status=1
fi

while IFS=: read -r file line class; do
    header=$(grep -lE "^(class|struct) $class\b" "$dir"/*.h || true)
    if [ -n "$header" ] && [ "$(basename "${header%.h}")" != "$(basename "${file%.cpp}")" ]; then
        echo "$(basename "$file"):$line defines a method of $class, declared in $(basename "$header")" >&2
        status=1
    fi
done < <(grep -nE '^[A-Za-z][^(=]*\b[A-Z][A-Za-z0-9]*::~?[A-Za-z0-9_]+\(' "$dir"/*.cpp |
         sed -E 's/^([^:]+):([0-9]+):.*\b([A-Z][A-Za-z0-9]*)::~?[A-Za-z0-9_]+\(.*/\1:\2:\3/')

[ $status -eq 0 ] && echo "terminal parts: no include loop, every class in its own files"
exit $status
