#!/usr/bin/env bash
# Installs what is missing, builds VESK in Release and installs the plug-in modules
# into the user's plug-in folders (~/.vst3, ~/.clap).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VESK_BUILD_DIR:-$root/build/release}"
jobs="${VESK_JOBS:-$(nproc)}"

bash "$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF -DVESK_LOG_ASSERTIONS=OFF
cmake --build "$build" --parallel "$jobs"

artefacts="$build/VESK_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/VESK.vst3"
cp -r "$artefacts/VST3/VESK.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/VESK.vst3"

if [ -f "$artefacts/CLAP/VESK.clap" ]; then
  mkdir -p "$HOME/.clap"
  install -m 0755 "$artefacts/CLAP/VESK.clap" "$HOME/.clap/VESK.clap"
  # The VST3 bundle carries the font licence inside; the single-file CLAP module gets it beside.
  [ -f "$artefacts/Barlow-OFL.txt" ] && install -m 0644 "$artefacts/Barlow-OFL.txt" "$HOME/.clap/VESK-Barlow-OFL.txt"
  echo "Installed $HOME/.clap/VESK.clap"
fi
