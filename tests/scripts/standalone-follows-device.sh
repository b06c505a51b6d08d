#!/usr/bin/env bash
# The Standalone application has no transport: it plays while its audio device runs with the input unmuted.
# On a virtual display, with ALSA's default device made the null device (it takes and gives silence as fast as
# it is asked) and the input unmuted in the settings, the deck's reels turn and PLAY and RECORD are lit; started
# again with the input muted, as the application starts by default, the reels stand and STOP is lit. Both times
# the window gives the window manager its size limits (see standalone_transport.py).
# Arguments: the Standalone binary, the folder of the embedded images, the folder for the saved screenshots.
set -uo pipefail
binary="$1"
images="$2"
saved="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"

source "$here/standalone-window.sh"
standalone_require_tools
command -v xprop >/dev/null || { echo "xprop is missing (tools/install-packages.sh installs it)"; exit 1; }
standalone_inside_xvfb "$0" "$@"

# run_with_input MUTED STATE: starts the application with the input muted (1) or not (0), judges the window,
# and ends the application.
run_with_input() {
    home="$(mktemp -d)"
    work="$(mktemp -d)"
    printf 'pcm.!default {\n    type null\n}\n' >"$home/.asoundrc"
    mkdir -p "$home/.config"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="%s"/>\n</PROPERTIES>\n' \
        "$1" >"$home/.config/K307 Quiltane Tape.settings"
    standalone_start "$binary"
    standalone_find_window
    /usr/bin/python3 "$here/standalone_transport.py" "$window" "$images" "$2" "$saved"
    local result=$?
    [ $result -ne 0 ] && cat "$work/log"
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    rm -rf "$home" "$work"
    trap - EXIT
    return $result
}

result=0
echo "input unmuted:"
run_with_input 0 playing || result=1
echo "input muted:"
run_with_input 1 stopped || result=1
exit $result
