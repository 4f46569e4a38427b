# Sourced by the end-to-end checks: start_display FIRST LAST starts a private Xvfb on a display
# number from FIRST to LAST that nobody uses now, exports DISPLAY and adds the server to the
# caller's `pids`; its log goes to "$work/xvfb.log". The caller's `fail` tells when none starts.
# Xvfb refuses a taken number, so a race only costs a retry.
start_display() {
  local n
  for n in $(shuf -i "$1-$2" -n 40); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    # -noreset: the server must not restart when a program, its last client, quits.
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    local pid=$!
    for _ in $(seq 50); do
      if [ -e "/tmp/.X11-unix/X$n" ]; then
        pids+=("$pid")
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
  done
  fail "no free display for Xvfb"
}
