#!/usr/bin/env bash
# A folder includes only from the folders below it:
#   common    -> nothing else of ours
#   platform  -> common
#   engine    -> common            (the engine builds and is tested without the processor and the window)
#   presets   -> common, platform  (the preset library has no window)
#   processor -> engine, presets, common, platform
#   editor    -> anything below    (with editor/widgets and editor/browser)
# Every folder of the tree must have a row: a new folder fails until it is given one.
set -euo pipefail
source_root="$1"
fail=0

rule_for() # folder below source/ -> allowed top-level folders, as an extended regular expression
{
    case "$1" in
        common) echo 'common' ;;
        platform) echo 'platform|common' ;;
        engine | engine/*) echo 'engine|common' ;;
        presets) echo 'presets|common|platform' ;;
        processor) echo 'processor|engine|presets|common|platform' ;;
        editor | editor/*) echo 'editor|processor|engine|presets|common|platform|BinaryData\.h' ;;
        *) echo '' ;;
    esac
}

while IFS= read -r folder; do
    allowed="$(rule_for "$folder")"
    if [ -z "$allowed" ]; then
        echo "source/$folder has no include rule"
        fail=1
        continue
    fi
    found="$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$source_root/$folder"/*.h "$source_root/$folder"/*.cpp \
                 2>/dev/null \
             | grep -vE "#[[:space:]]*include[[:space:]]*\"($allowed)(/|\")" || true)"
    if [ -n "$found" ]; then
        echo "source/$folder includes from outside ${allowed//|/, }:"
        echo "$found"
        fail=1
    fi
done < <(cd "$source_root" && find . -mindepth 1 -type d | sed 's|^\./||' | sort)

exit $fail
