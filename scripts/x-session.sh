# Sourced by scripts/bench: an X server (Xvfb on a display number it picks itself) and a D-Bus
# session bus, each stopped by its process id. Exports DISPLAY and DBUS_SESSION_BUS_ADDRESS.

# Waits until the program PID has written something into FILE; fails when it ends first or
# takes more than ten seconds.
wait_for_first_line() {
  local pid=$1 file=$2 what=$3 tries=0
  until [ -s "$file" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "$what did not start" >&2
      return 1
    fi
    sleep 0.1
  done
}

start_x_session() {
  local dir=$1
  mkdir -p "$dir"
  # -noreset: a client that connects while Xvfb resets (after its last client left) would hang.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  wait_for_first_line "$XVFB_PID" "$dir/display" Xvfb || { cat "$dir/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$dir/display")"
  dbus-daemon --session --nofork --nopidfile --print-address=1 --address="unix:path=$dir/bus" \
    >"$dir/bus-address" 2>"$dir/bus.log" &
  BUS_PID=$!
  wait_for_first_line "$BUS_PID" "$dir/bus-address" dbus-daemon || return 1
  export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$dir/bus-address")"
}

stop_x_session() {
  local pid
  for pid in "${BUS_PID:-}" "${XVFB_PID:-}"; do
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  BUS_PID=""
  XVFB_PID=""
}
