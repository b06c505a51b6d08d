#!/usr/bin/env bash
# jalv, a real LV2 host, finds and instantiates the built bundle on a JACK server with the dummy driver.
set -uo pipefail
lv2_dir="$1"
uri="$2"
export JACK_DEFAULT_SERVER="k307-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 256 >/dev/null 2>&1 &
jack_pid=$!
trap 'kill $jack_pid 2>/dev/null; wait $jack_pid 2>/dev/null' EXIT
sleep 1.5
out="$(LV2_PATH="$lv2_dir" timeout 20 jalv "$uri" </dev/null 2>&1)"
rc=$?
echo "$out"
[ $rc -eq 0 ] || { echo "jalv failed with code $rc"; exit 1; }
echo "$out" | grep -q "Plugin: *$uri" || { echo "jalv did not load the plug-in"; exit 1; }
exit 0
