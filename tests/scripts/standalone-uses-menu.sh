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

source "$here/standalone-window.sh"
standalone_require_tools
standalone_inside_xvfb "$0" "$@"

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

standalone_start "$binary" PATH="$work/bin:$PATH"
standalone_find_window

/usr/bin/python3 "$here/standalone_menu.py" "$window" "$presets" "$opened" "$images" "$saved"
result=$?
if [ $result -ne 0 ]; then
    cat "$work/log"
fi
exit $result
