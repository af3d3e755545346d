#!/usr/bin/env bash
# Installs what is missing, builds VESK with its tests and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VESK_BUILD_DIR:-$root/build/test}"
jobs="${VESK_JOBS:-$(nproc)}"

bash "$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=ON
cmake --build "$build" --parallel "$jobs"

# Tests that open windows, menus or the clipboard need a display: give them a virtual one.
cd "$build"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure --parallel "$jobs" --timeout 600
else
  ctest --output-on-failure --parallel "$jobs" --timeout 600
fi
