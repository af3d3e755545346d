#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang in their own build folder and runs each one for
# a fixed time. By hand, not in CI: the normal tests replay every corpus file already.
#   bash scripts/fuzz.sh [seconds per target] [target...]   600 seconds and every target by default
# Targets: state (the processor's setState), clap_state (the CLAP module's state extension),
# preset_reader (preset files and tags) and settings (the settings file).
# Each starts from its folders under fuzz/corpus and adds what it finds to a working corpus under
# the build folder, so the committed corpus stays as it is. An input that crashes a target, hangs
# it or runs longer than 5 s is kept in <build>/findings/<target>/ and fails the run; once
# mended, it goes into fuzz/corpus/<folder>/ as regression-<what>.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VESK_FUZZ_BUILD_DIR:-$root/build/fuzz}"
jobs="${VESK_JOBS:-4}"
seconds="${1:-600}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(state clap_state preset_reader settings)

command -v clang++ >/dev/null 2>&1 || { echo "fuzz: clang++ is missing (scripts/setup.sh installs it)" >&2; exit 2; }

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DVESK_BUILD_FUZZERS=ON -DVESK_BUILD_TESTS=OFF "${launcher[@]}"
cmake --build "$build" --parallel "$jobs" --target "${targets[@]/#/vesk_fuzz_}"

seeds() {
  case "$1" in
    state|clap_state) echo "$root/fuzz/corpus/state $root/fuzz/corpus/clap-state" ;;
    preset_reader) echo "$root/fuzz/corpus/preset" ;;
    settings) echo "$root/fuzz/corpus/settings" ;;
    *) echo "fuzz: no target named $1" >&2; exit 2 ;;
  esac
}

status=0
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  echo "== $target: $seconds s"
  # shellcheck disable=SC2046
  if "$build/fuzz/vesk_fuzz_$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=4096 -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$findings/" "$work" $(seeds "$target") >"$log" 2>&1; then
    grep -E "^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|stat::peak_rss_mb)" "$log" || true
    echo "   corpus: $(find "$work" -type f | wc -l) inputs; no finding"
  else
    status=1
    echo "   FINDING: see $log and $findings/"
    tail -n 30 "$log"
  fi
done
exit "$status"
