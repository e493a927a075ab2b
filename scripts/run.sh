#!/usr/bin/env bash
# Starts the built program from its own folder; with no display it runs under
# a private Xvfb (and the other services of with-services.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
exe="$here/$build/bin/tavro-desktop"
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no display; starting the program under Xvfb"
  exec bash "$here/scripts/with-services.sh" "$exe"
fi
exec "$exe"
