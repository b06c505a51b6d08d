#!/usr/bin/env bash
# The Standalone application starts on a virtual display without an audio device and keeps running.
set -uo pipefail
binary="$1"
log="$(mktemp)"
home="$(mktemp -d)"
HOME="$home" timeout -s TERM 5 xvfb-run -a -s "-screen 0 1280x1024x24" "$binary" >"$log" 2>&1
rc=$?
cat "$log"
errors="$(grep -i -c -E "error|assert|segmentation|abort" "$log")"
rm -rf "$home" "$log"
if [ "$errors" -ne 0 ]; then
    echo "Standalone printed errors"
    exit 1
fi
# 124: still running when the timeout ended it, as it should be.
if [ $rc -ne 124 ]; then
    echo "Standalone exited early with code $rc"
    exit 1
fi
exit 0
