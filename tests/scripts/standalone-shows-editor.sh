#!/usr/bin/env bash
# The Standalone application opens its editor in a real window on a virtual display: a screenshot of the
# window shows the header strip, the tape-deck page with its reels and lit lamps and the front panel with its
# meters and keys at the design size (not a generic parameter list). Then, as a user would, it clicks the
# header's Bypass button (the deck's lamps go dark, the meter bridge unlit) and the deck's POWER key (all lit
# again), each checked on a new screenshot.
# Arguments: the Standalone binary, the folder of the embedded images, the folder for the saved screenshots.
set -uo pipefail
binary="$1"
images="$2"
saved="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"

source "$here/standalone-window.sh"
standalone_require_tools
standalone_inside_xvfb "$0" "$@"

home="$(mktemp -d)"
work="$(mktemp -d)"
standalone_start "$binary"
standalone_find_window

# Takes screenshots until the editor shows as the check says (the first frames, or the repaint after a
# click, may still be on their way), for up to ten seconds: check NAME [--bypassed].
check() {
    local name="$1"
    shift
    for _ in $(seq 1 40); do
        sleep 0.5
        if xwd -id "$window" -silent >"$work/shot.xwd" 2>/dev/null \
            && /usr/bin/python3 "$here/editor_on_screen.py" "$work/shot.xwd" "$images" "$work/$name.png" "$@" \
                >"$work/$name.txt"; then
            cat "$work/$name.txt"
            return 0
        fi
    done
    cat "$work/$name.txt" 2>/dev/null
    return 1
}

# Clicks at a point of the editor (design units: the editor is at its design size).
click() {
    xdotool mousemove --window "$window" $((editorX + $1)) $((editorY + $2)) click 1
}

result=0
if check standalone-window; then
    read -r editorX editorY < <(sed -n 's/^editor at \([0-9]*\) \([0-9]*\)$/\1 \2/p' "$work/standalone-window.txt")
    click 17 13 # the header's Bypass button
    check standalone-bypassed --bypassed || { echo "a click on Bypass did not show on screen"; result=1; }
    click 140 305 # the deck's POWER key
    check standalone-power || { echo "a click on the deck's POWER key did not show on screen"; result=1; }
else
    echo "the editor is not on screen"
    result=1
fi

if [ -n "$saved" ]; then
    mkdir -p "$saved" && cp "$work"/standalone-*.png "$saved/" 2>/dev/null
fi
[ $result -ne 0 ] && cat "$work/log"
exit $result
