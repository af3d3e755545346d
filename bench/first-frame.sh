#!/usr/bin/env bash
# The editor's first and sharp frame as a host meets them (bench/EditorOpenTiming.cpp): the
# built VESK.vst3 in fresh host processes through JUCE's VST3 hosting, 5 processes per scale at
# 100 % and 200 %, once as the machine is and once with 6 other cores kept busy. One command:
#   bash bench/first-frame.sh            builds the benchmarks in build/bench if need be
# Other runs or scales pass through: bash bench/first-frame.sh --runs 9 --scale 2
# Needs Xvfb (it starts a virtual display of its own unless DISPLAY is set).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VESK_BENCH_BUILD_DIR:-$root/build/bench}"
jobs="${VESK_JOBS:-$(nproc)}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --parallel "$jobs" --target vesk_editor_open >/dev/null

run() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 2560x1440x24 -noreset" "$@"
  fi
}

echo "machine: $(nproc) cores; $(uptime)"
for busy in 0 6; do
  echo
  run "$build/bench/vesk_editor_open" --runs 5 --scale 1,2 --busy "$busy" "$@"
done
