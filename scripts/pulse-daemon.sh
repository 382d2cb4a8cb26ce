# Sourced by scripts/test: a private PulseAudio daemon for the tests, with two null sinks
# (two output devices) and a null source (the microphone), stopped by its process id.
# Exports PULSE_SERVER so that every client of the tests, tallyrec included, reaches it.

start_pulse_daemon() {
  local dir=$1
  mkdir -p "$dir/run" "$dir/home"
  chmod 700 "$dir/run"
  XDG_RUNTIME_DIR="$dir/run" HOME="$dir/home" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --log-target=stderr \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/run/native" \
    -L "module-null-sink sink_name=spk1 sink_properties=device.description=Speakers1" \
    -L "module-null-sink sink_name=spk2 sink_properties=device.description=Speakers2" \
    -L "module-null-source source_name=mic1 description=Mic1" >"$dir/pulse.log" 2>&1 &
  PULSE_PID=$!
  export PULSE_SERVER="unix:$dir/run/native"
  local tries=0
  until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$PULSE_PID" 2>/dev/null; then
      echo "PulseAudio did not start:" >&2
      cat "$dir/pulse.log" >&2
      return 1
    fi
    sleep 0.1
  done
  pactl set-default-sink spk1
  pactl set-default-source mic1
}

stop_pulse_daemon() {
  [ -n "${PULSE_PID:-}" ] || return 0
  kill -TERM "$PULSE_PID" 2>/dev/null || true
  wait "$PULSE_PID" 2>/dev/null || true
  PULSE_PID=""
}
