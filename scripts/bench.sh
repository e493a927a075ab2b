#!/usr/bin/env bash
# Runs every benchmark program of build/bench and the page round-trip bench.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
# A program that fails (one that found what its goal forbids) fails the run,
# after every other has run.
failed=()
for b in "$build"/bench/*/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"; "$b" || failed+=("$(basename "$b")")
done
echo "== recorder mix against sox -m"
node --expose-gc "$here/bench/recorder/recorder_bench.mjs"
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
echo "== library search over a seeded library"
TAVRO_BUILD_DIR="$build" node "$here/bench/search/search.mjs"
echo "== the library page at 10 000 files against 100"
TAVRO_BUILD_DIR="$build" node "$here/bench/library/library.mjs"
echo "== start-up to the library painted against a bare WebKitGTK window"
TAVRO_BUILD_DIR="$build" node "$here/bench/app/startup.mjs"
echo "== a day of use"
TAVRO_BUILD_DIR="$build" node "$here/bench/app/day.mjs"
echo "== idle CPU"
TAVRO_BUILD_DIR="$build" node "$here/bench/app/idle.mjs"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
