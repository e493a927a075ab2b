#!/usr/bin/env bash
# Runs every benchmark program of build/bench and every bench script.
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
for b in "$build"/bench/*/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"; "$b"
done
