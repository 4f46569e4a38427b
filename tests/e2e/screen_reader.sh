#!/usr/bin/env bash
# The real program read by a screen reader's means: on a private Xvfb display and a private D-Bus
# session (the AT-SPI bus starts in it), with Qt's accessibility bridge on, tests/e2e/
# screen_reader.py finds the controls by name, presses Start, lets the device (a socat pty
# reachable as COM1 in the program's folder) send a line and reads it from the received pane.
#   tests/e2e/screen_reader.sh PROGRAM
set -euo pipefail

program=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
work=$(mktemp -d)
mkdir -p "$work/run" "$work/config"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  cat "$work"/program.log >&2 2>/dev/null || true
  exit 1
}

source "$(dirname "$0")/display.sh"

start_display 400 699
export XDG_RUNTIME_DIR="$work/xdg" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
socat pty,raw,echo=0,link="$work/run/COM1" pty,raw,echo=0,link="$work/device" >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 50); do [ -e "$work/device" ] && break; sleep 0.1; done
[ -e "$work/device" ] || fail "socat made no pty"

# The session bus, the program and the reader live and end together.
export program work here
dbus-run-session -- bash -c '
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
  (cd "$work/run" && exec "$program") >"$work/program.log" 2>&1 &
  program_pid=$!
  status=0
  /usr/bin/python3 "$here/screen_reader.py" "$work/device" || status=$?
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  exit $status
' || fail "the screen reader could not read the program"
echo "PASS: a screen reader finds the controls by name and reads what the device sent"
