#!/usr/bin/env bash
# A folder includes only from the folders below it: source/common includes nothing else of ours, and
# source/engine only itself and source/common, so that the engine builds and is tested without the processor,
# the presets and the editor.
set -euo pipefail
source_root="$1"
fail=0

check() # folder, allowed include prefixes as an extended regular expression
{
    local folder="$1" allowed="$2" found
    found="$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$source_root/$folder" \
                 --include='*.h' --include='*.cpp' \
             | grep -vE "#[[:space:]]*include[[:space:]]*\"($allowed)/" || true)"
    if [ -n "$found" ]; then
        echo "source/$folder includes from outside ${allowed//|/, }:"
        echo "$found"
        fail=1
    fi
}

check common 'common'
check engine 'engine|common'
exit $fail
