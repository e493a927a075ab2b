#!/bin/sh
# A stand-in installer runner for the real-program tests: it is started as
# TAVRO_INSTALLER_RUNNER with the installer's program text and parameters,
# and writes what it got and what it found into $TAVRO_FAKE_RUNNER_REPORT:
# one "arg <text>" line per argument, then for each argument that names a
# file, "file <path> <sha256> <mode of its folder>". The report appears
# whole (written aside, then moved).
report=${TAVRO_FAKE_RUNNER_REPORT:?}
{
  for a in "$@"; do printf 'arg %s\n' "$a"; done
  for a in "$@"; do
    if [ -f "$a" ]; then
      printf 'file %s %s %s\n' "$a" "$(sha256sum < "$a" | cut -d' ' -f1)" "$(stat -c %a "$(dirname "$a")")"
    fi
  done
} > "$report.part"
mv "$report.part" "$report"
