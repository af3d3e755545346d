#!/usr/bin/env bash
# Installs what is missing, builds VESK with its tests and runs every test.
#   bash scripts/test.sh              every test, Release build in build/test
#   bash scripts/test.sh --sanitize   the kit, editor, overlay, menu, plate and host suites built
#                                     with AddressSanitizer and UndefinedBehaviorSanitizer, in
#                                     build/sanitize; any report fails the test it came from
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${VESK_JOBS:-$(nproc)}"

sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    *) echo "usage: bash scripts/test.sh [--sanitize]" >&2; exit 2 ;;
  esac
done

bash "$root/scripts/setup.sh"

if [ "$sanitize" = 1 ]; then
  build="${VESK_SANITIZE_BUILD_DIR:-$root/build/sanitize}"
  # With line numbers in the reports; the tools that run during the build are checked as well.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_BUILD_TESTS=ON \
        -DVESK_WITH_ADDRESS_SANITIZER=ON
  # The suites that draw the kit and open editors, overlays, menus and plates, in this process or
  # through a host (each built with what it loads); only they are built and run.
  suites=(vesk_kit_tests
          vesk_editor_tests vesk_editor_window_tests vesk_real_input_tests vesk_file_chooser_tests vesk_menu_tests vesk_panel_tests
          vesk_overlay_tests vesk_plate_tests
          vesk_host_tests vesk_host_input_tests vesk_host_bare_display_tests vesk_host_menu_tests
          vesk_host_menu_window_tests vesk_host_audio_thread_tests
          vesk_clap_tests vesk_clap_input_tests vesk_clap_editor_host_tests vesk_clap_menu_tests
          vesk_clap_menu_window_tests vesk_clap_vst3_state_tests)
  build_args=(--target "${suites[@]}")
  ctest_args=(-L "^($(IFS='|'; echo "${suites[*]}"))\$")
  # Every finding ends the process with an error; UndefinedBehaviorSanitizer's too.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
  # Reports in a library's own allocations that the leak checker cannot follow (see the file).
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/sanitize-leaks.supp:print_suppressions=0}"
else
  build="${VESK_BUILD_DIR:-$root/build/test}"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=ON
  build_args=()
  ctest_args=()
fi
cmake --build "$build" --parallel "$jobs" "${build_args[@]}"

# Tests that open windows, menus or the clipboard need a display: give them a virtual one.
cd "$build"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure --parallel "$jobs" --timeout 600 "${ctest_args[@]}"
else
  ctest --output-on-failure --parallel "$jobs" --timeout 600 "${ctest_args[@]}"
fi
