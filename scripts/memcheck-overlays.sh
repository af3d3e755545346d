#!/usr/bin/env bash
# valgrind's memcheck over the glass overlays: every overlay and the information plate opened
# over an editor window at 100 % and 200 % (the first time in the process, nothing decoded yet),
# and the glass kit's own tests. By hand, not in CI: it takes a few minutes.
#   bash scripts/test.sh                 first, to build the tests (build/test)
#   bash scripts/memcheck-overlays.sh    prints valgrind's summary of each run; fails on any error
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VESK_BUILD_DIR:-$root/build/test}"

command -v valgrind >/dev/null 2>&1 || { echo "memcheck-overlays: valgrind is not installed" >&2; exit 2; }
[ -x "$build/tests/editor/vesk_editor_window_tests" ] || { echo "memcheck-overlays: build the tests first (bash scripts/test.sh)" >&2; exit 2; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

status=0
memcheck() {
  local log="$home/memcheck.log"
  echo "== $*"
  HOME="$home" LC_ALL=C.UTF-8 valgrind --tool=memcheck --error-exitcode=99 --track-origins=yes --num-callers=30 \
      --log-file="$log" "$@" >/dev/null || status=1
  grep -E "ERROR SUMMARY" "$log" | tail -1
  grep -qE "ERROR SUMMARY: 0 errors" "$log" || sed -n '1,200p' "$log" | grep -vE "^==[0-9]+== (Memcheck|Copyright|Using|Command)" | head -80
}

run() {
  if [ -n "${DISPLAY:-}" ]; then
    memcheck "$@"
  else
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash -c "$(declare -f memcheck); home='$home'; status=0; memcheck \"\$@\"; exit \$status" _ "$@" || status=1
  fi
}

run "$build/tests/editor/vesk_editor_window_tests" --gtest_filter='EditorOverlayTest.EveryOverlayOpensOverAWindowOnTheScreenAtBothSizes'
run "$build/tests/overlays/vesk_overlay_tests" --gtest_filter='GlassOverlay.*'
exit $status
