#!/usr/bin/env bash
# The Standalone application's preset browser in a real window on a virtual display, driven with X events as a
# user would. Scenario "browse": a click on the preset name opens the browser, a click on a row loads that
# preset, the Down key the next one, a drag of a row onto a folder moves the file. Scenario "operate": "Save as"
# with a typed name, "Rename", "Delete" into the trash. The application gets a temporary home (its documents,
# settings and trash) with a fixture preset folder.
# Arguments: the Standalone binary, the folder of the embedded images, the folder for the saved screenshots,
# the scenario (default "browse").
set -uo pipefail
binary="$1"
images="$2"
saved="${3:-}"
scenario="${4:-browse}"
here="$(cd "$(dirname "$0")" && pwd)"

source "$here/standalone-window.sh"
standalone_require_tools
standalone_inside_xvfb "$0" "$@"

home="$(mktemp -d)"
work="$(mktemp -d)"
presets="$home/Documents/Brevandt/K307 Quiltane Tape/Presets"
/usr/bin/python3 "$here/standalone_presets.py" fixture "$presets" || exit 1

standalone_start "$binary"
standalone_find_window

/usr/bin/python3 "$here/standalone_presets.py" run "$window" "$presets" "$images" "$saved" "$scenario" \
    "$home/.local/share/Trash"
result=$?
if [ $result -ne 0 ]; then
    echo "files in the preset folder:"
    (cd "$presets" && find . | sort)
    cat "$work/log"
fi
exit $result
