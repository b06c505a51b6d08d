#!/usr/bin/env bash
# The Standalone application opens its editor in a real window on a virtual display: a screenshot of the
# window shows the header strip and the FX deck's artwork at the design size (not a generic parameter list).
# Arguments: the Standalone binary, the folder of the embedded images, the folder for the saved screenshot.
set -uo pipefail
binary="$1"
images="$2"
saved="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"

for tool in xdotool xwd; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing (tools/install-packages.sh installs it)"
        exit 1
    fi
done

if [ -z "${K307_INSIDE_XVFB:-}" ]; then
    K307_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

home="$(mktemp -d)"
work="$(mktemp -d)"
HOME="$home" "$binary" >"$work/log" 2>&1 &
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

# The first frames may still be on their way: look again until the editor shows, for up to ten seconds.
result=1
for _ in $(seq 1 20); do
    sleep 0.5
    if xwd -id "$window" -silent >"$work/shot.xwd" 2>/dev/null \
        && /usr/bin/python3 "$here/editor_on_screen.py" "$work/shot.xwd" "$images" "$work/shot.png"; then
        result=0
        break
    fi
done

if [ -n "$saved" ] && [ -f "$work/shot.png" ]; then
    mkdir -p "$saved" && cp "$work/shot.png" "$saved/standalone-window.png"
fi
if [ $result -ne 0 ]; then
    echo "the editor is not on screen"
    cat "$work/log"
fi
exit $result
