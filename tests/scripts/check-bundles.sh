#!/usr/bin/env bash
# The build leaves a loadable VST3 bundle, an LV2 bundle with its manifest, and the Standalone binary.
set -euo pipefail
artefacts="$1"
image_folder="$2"
fail=0
for f in "VST3/K307 Quiltane Tape.vst3/Contents/x86_64-linux/K307 Quiltane Tape.so" \
         "LV2/K307 Quiltane Tape.lv2/libK307 Quiltane Tape.so" \
         "LV2/K307 Quiltane Tape.lv2/manifest.ttl" \
         "LV2/K307 Quiltane Tape.lv2/dsp.ttl" \
         "Standalone/K307 Quiltane Tape"; do
    if [ ! -s "$artefacts/$f" ]; then
        echo "missing: $f"
        fail=1
    fi
done
grep -q "https://plugins.brevandt.example/k307-quiltane-tape" "$artefacts/LV2/K307 Quiltane Tape.lv2/manifest.ttl" \
    || { echo "manifest does not name the plug-in URI"; fail=1; }
# The editor's artwork is compiled into the plug-in binary.
vst3_binary="$artefacts/VST3/K307 Quiltane Tape.vst3/Contents/x86_64-linux/K307 Quiltane Tape.so"
images="$(LC_ALL=C grep -o -a $'\x89PNG' "$vst3_binary" | wc -l)"
expected="$(ls "$image_folder"/*.png | wc -l)"
if [ "$images" -lt "$expected" ]; then
    echo "the VST3 binary holds $images embedded images of $expected"
    fail=1
fi
exit $fail
