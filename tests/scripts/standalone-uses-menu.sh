#!/usr/bin/env bash
# The editor's menu in the Standalone application's real window on a virtual display, driven with X events as
# a user would (see standalone_menu.py): the about card, the VU theme, a missing user guide and the preset
# folder. The application gets a temporary home, and in place of the desktop's opener a stand-in first on PATH
# that only writes down what it was given, so that nothing is really opened.
# Arguments: the Standalone binary, the folder of the embedded images, the folder for the saved screenshots.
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

# The display search starts at a random number: parallel tests that all start at the same number may pick the
# same free display at the same moment.
if [ -z "${K307_INSIDE_XVFB:-}" ]; then
    K307_INSIDE_XVFB=1 exec xvfb-run -a -n $((200 + RANDOM % 600)) -s "-screen 0 1280x1024x24" "$0" "$@"
fi

home="$(mktemp -d)"
work="$(mktemp -d)"
presets="$home/Documents/Brevandt/K307 Quiltane Tape/Presets"
opened="$work/opened.log"
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<SCRIPT
#!/bin/sh
for argument in "\$@"; do printf '%s\n' "\$argument"; done >> "$opened"
SCRIPT
chmod +x "$work/bin/xdg-open"

# Nothing of the real user's folders: the settings, documents and trash all lie below the temporary home.
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$home" PATH="$work/bin:$PATH" "$binary" \
    >"$work/log" 2>&1 &
app=$!
trap 'kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; rm -rf "$home" "$work"' EXIT

window=""
for _ in $(seq 1 100); do
    window="$(xdotool search --name "^K307 Quiltane Tape$" 2>/dev/null | head -n 1)"
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "no Standalone window appeared"
    cat "$work/log"
    exit 1
fi

/usr/bin/python3 "$here/standalone_menu.py" "$window" "$presets" "$opened" "$images" "$saved"
result=$?
if [ $result -ne 0 ]; then
    cat "$work/log"
fi
exit $result
