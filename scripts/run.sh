#!/usr/bin/env bash
# Starts the built program from its own folder; with no display it runs under
# a private Xvfb (and the other services of with-services.sh), and says which
# display that is and how to stop the program (which stops the services).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
exe="$here/$build/bin/tavro-desktop"
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no display; starting the program under Xvfb"
  # The inner shell's pid is the program's: it replaces itself with it.
  exec bash "$here/scripts/with-services.sh" bash -c \
    'echo "run: the program runs on display $DISPLAY as pid $$; stop it with Ctrl+C or: kill $$"; exec "$0"' "$exe"
fi
exec "$exe"
