#!/usr/bin/env bash
# Runs every benchmark program of build/bench and the page round-trip bench.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
for b in "$build"/bench/*/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"; "$b"
done
# The round trip twice: with every program of the bench on one CPU, where the
# ratio shows the work each side does, and spread over the machine's CPUs,
# where it also shows how the wake-ups of the processes on a call's path line
# up (on a virtual machine two copies of the floor differ there by up to a
# tenth, and a few microseconds more work can cost tens more in waiting).
# The first run starts its own X server, bus and sound server on that CPU too.
cpu=$(taskset -cp $$ | sed 's/.*[:,-] *//')
echo "== ipc round trip, every program on CPU $cpu"
env -u TAVRO_SERVICES_UP -u DISPLAY TAVRO_BUILD_DIR="$build" \
  taskset -c "$cpu" bash "$here/scripts/with-services.sh" node "$here/bench/ipc/roundtrip.mjs"
echo "== ipc round trip, across the machine's CPUs"
TAVRO_BUILD_DIR="$build" node "$here/bench/ipc/roundtrip.mjs"
