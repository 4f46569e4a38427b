#!/usr/bin/env bash
# The real program under a real window manager: starts it on a private Xvfb display, once bare and
# once under openbox, resizes the framed window by +100 x +100 and back, and checks from
# screenshots that both panes sit where the pane layout puts them: the same rows relative to the
# client area's bottom edge as without a window manager, and the widths the outer width gives.
#   tests/e2e/window_manager.sh PROGRAM [OUTPUT_FOLDER]
# The screenshots stay in OUTPUT_FOLDER (default: a temporary folder, removed at the end).
# No port is opened: no connection is ever started, and COM1 in its folder is a socat pty anyway.
set -euo pipefail

program=$(readlink -f "$1")
keep=${2:-}
work=$(mktemp -d)
shots=${keep:-$work/shots}
mkdir -p "$shots" "$work/run"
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
  if [ -n "${VOVAREDU_E2E_DEBUG:-}" ]; then
    xprop -id "${window:-0}" 2>&1 | head -40 >&2
    xwininfo -root -tree 2>&1 | head -30 >&2
    cat "$work"/openbox.log "$work"/program.log >&2 2>/dev/null || true
  fi
  exit 1
}

source "$(dirname "$0")/display.sh"

start_display 100 399
export XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
socat pty,raw,echo=0,link="$work/run/COM1" pty,raw,echo=0 >/dev/null 2>&1 &
pids+=("$!")

program_pid=""
start_program() {
  (cd "$work/run" && exec "$program") >"$work/program.log" 2>&1 &
  program_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^vovaredu$' | head -1) ||
    fail "the window did not appear"
}
stop_program() {
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
}

# Client size and frame of the window, then the navy areas of both panes (their text areas) as
# left top right bottom in client coordinates, from a screenshot of the client area; repeated
# until two screenshots in a row agree, so a repaint in flight is not measured. Sets `measured`.
measured=""
measure() {
  local name=$1 previous="" current="" i
  for i in $(seq 40); do
    local info cw ch extents fl fr ft fb half left right
    info=$(xwininfo -id "$window")
    cw=$(awk '/Width:/ {print $2}' <<<"$info")
    ch=$(awk '/Height:/ {print $2}' <<<"$info")
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -o '[0-9, ]*$' | tr -d ' ') || true
    IFS=, read -r fl fr ft fb <<<"${extents:-0,0,0,0}"
    import -silent -window "$window" "$shots/$name.png" 2>/dev/null || { sleep 0.1; continue; }
    half=$((cw / 2))
    left=$(navy_box "$shots/$name.png" "$half" "$ch" 0)
    right=$(navy_box "$shots/$name.png" "$((cw - half))" "$ch" "$half")
    current="$cw $ch $((fl + fr)) $((ft + fb)) $left $right"
    [ "$current" = "$previous" ] && { measured=$current; return 0; }
    previous=$current
    sleep 0.15
  done
  fail "$name: the window did not settle"
}

# The bounding box of the navy pixels in a vertical strip of the screenshot.
navy_box() {
  local file=$1 width=$2 height=$3 offset=$4 box w h x y
  box=$(convert "$file" -crop "${width}x${height}+${offset}+0" +repage \
    -fill white +opaque 'rgb(0,0,128)' -format '%@' info:)
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || { echo "0 0 0 0"; return; }
  w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
  echo "$((x + offset)) $y $((x + offset + w)) $((y + h))"
}

resize_to() {
  local width=$1 height=$2
  xdotool windowsize "$window" "$width" "$height"
  for _ in $(seq 50); do
    local info
    info=$(xwininfo -id "$window")
    [ "$(awk '/Width:/ {print $2}' <<<"$info")" = "$width" ] &&
      [ "$(awk '/Height:/ {print $2}' <<<"$info")" = "$height" ] && return 0
    sleep 0.1
  done
  fail "the window did not take the size ${width}x${height}"
}

# Bare X server: no frame, the reference rows.
start_program
measure bare
read -r cw ch fw fh l2 t2 r2 b2 l1 t1 r1 b1 <<<"$measured"
stop_program
[ "$fw$fh" = "00" ] || fail "a frame without a window manager: $fw x $fh"
inset=$((l2 - 24))  # the pane's own border, from its designed left edge to its text area
# The pane's border and its vertical scroll bar, from its width to its text area's.
chrome=$(((cw - 3 * 24) / 2 - (r2 - l2)))
bottom_gap=$((ch - b2))
top_row=$t2
echo "bare:     client ${cw}x${ch}, panes' text areas end ${bottom_gap} px above the client's bottom"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
openbox_pid=$!
pids+=("$openbox_pid")
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$openbox_pid" 2>/dev/null || fail "openbox did not start: $(cat "$work/openbox.log")"
  sleep 0.1
done

check() {
  local name=$1 fw fh l2 t2 r2 b2 l1 t1 r1 b1
  measure "$name"
  read -r cw ch fw fh l2 t2 r2 b2 l1 t1 r1 b1 <<<"$measured"
  echo "$name: client ${cw}x${ch}, frame ${fw}x${fh}, Sent text $l2..$r2 x $t2..$b2, Received text $l1..$r1 x $t1..$b1"
  [ "$fh" -gt 0 ] || fail "$name: openbox drew no frame"
  # The pane layout with the outer width W = client + frame and m = 24 - frame div 2.
  local m=$((24 - fw / 2)) w left1
  w=$(((cw + fw - 3 * m) / 2))
  left1=$((w + 2 * m))
  [ "$l2" -eq "$((24 + inset))" ] || fail "$name: Sent text starts at $l2"
  [ "$l1" -eq "$((left1 + inset))" ] || fail "$name: Received text starts at $l1, not $((left1 + inset))"
  [ "$((r2 - l2))" -eq "$((w - chrome))" ] && [ "$((r1 - l1))" -eq "$((w - chrome))" ] ||
    fail "$name: the panes' text areas are $((r2 - l2))/$((r1 - l1)) wide, not $((w - chrome))"
  [ "$t2" -eq "$top_row" ] && [ "$t1" -eq "$top_row" ] || fail "$name: the panes start at $t2/$t1, not $top_row"
  [ "$((ch - b2))" -eq "$bottom_gap" ] && [ "$((ch - b1))" -eq "$bottom_gap" ] ||
    fail "$name: the panes end $((ch - b2))/$((ch - b1)) px above the client's bottom, not $bottom_gap"
  return 0
}

start_program
for _ in $(seq 100); do  # until openbox has framed the window
  xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= [0-9]' && break
  sleep 0.05
done
check framed
first_width=$cw first_height=$ch
resize_to $((first_width + 100)) $((first_height + 100))
check larger
resize_to "$first_width" "$first_height"
check restored
stop_program
echo "PASS: the panes follow the layout under openbox at start-up, after +100 x +100 and back"
