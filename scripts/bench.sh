#!/usr/bin/env bash
# Runs every benchmark program of build/bench and the page round-trip bench.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
for b in "$build"/bench/*/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"; "$b"
done
echo "== ipc round trip"
TAVRO_BUILD_DIR="$build" node "$here/bench/ipc/roundtrip.mjs"
