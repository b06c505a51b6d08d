#!/usr/bin/env bash
# Command 1: installs the packages, builds VST3, LV2 and Standalone, installs the bundles where Linux hosts look
# (~/.vst3, ~/.lv2) and starts the Standalone application.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${K307_BUILD_DIR:-$root/build}"

"$root/tools/install-packages.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target K307_VST3 K307_LV2 K307_Standalone -j"$(nproc)"

artefacts="$build/K307_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/K307 Quiltane Tape.vst3" "$HOME/.lv2/K307 Quiltane Tape.lv2"
cp -r "$artefacts/VST3/K307 Quiltane Tape.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/K307 Quiltane Tape.lv2" "$HOME/.lv2/"
echo "Installed the VST3 bundle in $HOME/.vst3 and the LV2 bundle in $HOME/.lv2"

if [ "${K307_NO_START:-0}" != "1" ]; then
    echo "Starting the Standalone application"
    exec "$artefacts/Standalone/K307 Quiltane Tape"
fi
