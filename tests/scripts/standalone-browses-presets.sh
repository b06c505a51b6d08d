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

for tool in xdotool xwd; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing (tools/install-packages.sh installs it)"
        exit 1
    fi
done

# The display search starts at a random number: parallel tests that all start at the same number may pick the
# same free display at the same moment.
if [ -z "${K307_INSIDE_XVFB:-}" ]; then
    K307_INSIDE_XVFB=1 exec xvfb-run -a -n $((200 + RANDOM % 600)) -s "-screen 0 1280x1024x24" "$0" "$@"
fi

home="$(mktemp -d)"
work="$(mktemp -d)"
presets="$home/Documents/Brevandt/K307 Quiltane Tape/Presets"
/usr/bin/python3 "$here/standalone_presets.py" fixture "$presets" || exit 1

# Nothing of the real user's folders: the settings, documents and trash all lie below the temporary home.
env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    "$binary" >"$work/log" 2>&1 &
app=$!
trap 'kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; rm -rf "$home" "$work"' EXIT

window=""
for _ in $(seq 1 100); do
    window="$(xdotool search --name "K307 Quiltane Tape" 2>/dev/null | head -n 1)"
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "no Standalone window appeared"
    cat "$work/log"
    exit 1
fi

/usr/bin/python3 "$here/standalone_presets.py" run "$window" "$presets" "$images" "$saved" "$scenario" \
    "$home/.local/share/Trash"
result=$?
if [ $result -ne 0 ]; then
    echo "files in the preset folder:"
    (cd "$presets" && find . | sort)
    cat "$work/log"
fi
exit $result
