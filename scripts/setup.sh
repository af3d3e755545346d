#!/usr/bin/env bash
# Installs what VESK needs to build and test on Debian 12. Safe to run again:
# it only installs what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  juce-modules-source juce-tools
  libasound2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev libxcomposite-dev
  libcurl4-openssl-dev libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
  xvfb xauth x11-utils openbox fonts-dejavu-core libxtst-dev
  # A small Japanese face (kana and kanji) for the tests of names in other scripts; the
  # plug-in itself draws with whatever faces the system has.
  fonts-vlgothic
  dpf-source zam-plugins
  clang libclang-rt-14-dev clang-format
)
# Node.js and npm: use the machine's own when present (it may not come from Debian).
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Fonts come from npm (pinned in tools/fonts/package-lock.json) when the art needs them.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -f "$root/tools/fonts/package.json" ] && [ ! -d "$root/tools/fonts/node_modules" ]; then
  (cd "$root/tools/fonts" && npm ci --no-audit --no-fund)
fi
