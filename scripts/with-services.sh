#!/usr/bin/env bash
# with-services.sh CMD...: runs CMD with the services the program and its tests
# need, each private to this run, and stops them by pid afterwards:
#   - Xvfb (DISPLAY), unless a display is already set;
#   - a D-Bus session bus (DBUS_SESSION_BUS_ADDRESS);
#   - gnome-keyring's Secret Service on that bus, its login keyring unlocked
#     and kept in a data folder of its own (the session's secret lives there);
#   - PulseAudio with a null sink and a null source (PULSE_SERVER);
#   - XDG_RUNTIME_DIR of our own (the single-instance socket lives there).
# Nested calls see TAVRO_SERVICES_UP and run CMD as it is.
set -euo pipefail
if [ "${TAVRO_SERVICES_UP:-}" = 1 ]; then exec "$@"; fi

run=$(mktemp -d /tmp/tavro-services.XXXXXX)
chmod 700 "$run"
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$run"
}
trap stop EXIT

export XDG_RUNTIME_DIR="$run/xdg-runtime"; mkdir -m 700 -p "$XDG_RUNTIME_DIR"

if [ -z "${DISPLAY:-}" ]; then
  exec 9>"$run/displayfd"
  Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp -ac >"$run/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$run/displayfd" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$run/displayfd")"
  exec 9>&-
  echo "with-services: started Xvfb on display $DISPLAY (pid ${pids[0]}); it stops when the command ends" >&2
fi

if command -v dbus-daemon >/dev/null; then
  dbus-daemon --session --nofork --address="unix:path=$run/dbus.sock" >"$run/dbus.log" 2>&1 &
  pids+=($!)
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$run/dbus.sock"
  for _ in $(seq 100); do [ -S "$run/dbus.sock" ] && break; sleep 0.05; done
  if command -v gnome-keyring-daemon >/dev/null; then
    # --unlock reads the login keyring's password from standard input and
    # creates that keyring when it is missing.
    mkdir -p "$run/keyring-data"
    XDG_DATA_HOME="$run/keyring-data" gnome-keyring-daemon --foreground --unlock --components=secrets \
      <<<"tavro-test" >"$run/keyring.log" 2>&1 &
    pids+=($!)
    # Ready once it owns the Secret Service's name (asking the bus starts nothing).
    for _ in $(seq 200); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
      sleep 0.05
    done
  fi
fi

if command -v pulseaudio >/dev/null; then
  mkdir -p "$run/pulse"
  cat >"$run/pulse/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$run/pulse/native
load-module module-null-sink sink_name=tavro_null_sink sink_properties=device.description=TavroNullSink
load-module module-null-source source_name=tavro_null_source
set-default-sink tavro_null_sink
set-default-source tavro_null_source
PA
  HOME="$run/pulse" PULSE_RUNTIME_PATH="$run/pulse" PULSE_STATE_PATH="$run/pulse" \
    pulseaudio -n -F "$run/pulse/default.pa" --daemonize=no --exit-idle-time=-1 \
    --disallow-exit --log-target=stderr >"$run/pulse.log" 2>&1 &
  pids+=($!)
  export PULSE_SERVER="unix:$run/pulse/native"
  for _ in $(seq 100); do [ -S "$run/pulse/native" ] && break; sleep 0.05; done
fi

export TAVRO_SERVICES_UP=1
set +e
"$@"
rc=$?
exit $rc
