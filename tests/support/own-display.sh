#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, optionally with a window manager on it:
#   own-display.sh [--wm] command [args...]
# Tests that send real input through the X server (pointer, keyboard, focus) must not share
# their display with tests running beside them: another test's window or click would land in
# theirs.
set -uo pipefail

wm=0
if [ "${1:-}" = "--wm" ]; then
  wm=1
  shift
fi

tmp=$(mktemp -d)
trap 'kill ${wm_pid:-} ${x_pid:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT

# The server picks a free display number itself and writes it to fd 3 once it is ready.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
x_pid=$!
for _ in $(seq 1 200); do
  [ -s "$tmp/display" ] && break
  kill -0 "$x_pid" 2>/dev/null || { cat "$tmp/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$tmp/display" ] || { echo "own-display: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$tmp/display")"

if [ "$wm" = 1 ]; then
  openbox --sm-disable >"$tmp/wm.log" 2>&1 &
  wm_pid=$!
  # Ready once it has announced itself on the root window.
  for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi

"$@"
