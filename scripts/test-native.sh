#!/usr/bin/env bash
# Runs the native tests (ctest) of a build folder, for builds that carry a
# sanitizer; the last line is "N passed, N failed" as in scripts/test.sh.
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
out="$build/test-results"; rm -rf "$out"; mkdir -p "$out"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600) 2>&1 | tee "$out/ctest.log"
line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$out/ctest.log" | tail -n1)
if [ -z "$line" ]; then echo "0 passed, 1 failed"; exit 1; fi
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
bad=$(sed -E 's/.*tests passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
echo "$((total - bad)) passed, $bad failed"
[ "$bad" -eq 0 ]
