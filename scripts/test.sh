#!/usr/bin/env bash
# Runs every test runner and adds their counts up: ctest (native unit and
# integration tests), Vitest (front-end units), the front end's folder check,
# Playwright (pages in Chromium) and the real-program tests (node --test over
# WebDriver). The last line is
# "N passed, N failed"; the exit status is non-zero when anything failed.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
out="$build/test-results"; rm -rf "$out"; mkdir -p "$out"
passed=0; failed=0
add() { passed=$((passed + $1)); failed=$((failed + $2)); echo "== $3: $1 passed, $2 failed"; }

# ctest: one CTest test per GoogleTest case.
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 300) 2>&1 | tee "$out/ctest.log"
line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$out/ctest.log" | tail -n1)
if [ -n "$line" ]; then
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*tests passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  add $((total - bad)) "$bad" ctest
else
  add 0 1 "ctest (no summary)"
fi

# Vitest and Playwright write JSON reports that we read with node.
count_json() { node -e '
  const r = require(process.argv[1]);
  const p = r.numPassedTests ?? r.stats?.expected ?? 0;
  const f = (r.numFailedTests ?? 0) + (r.stats?.unexpected ?? 0) + (r.stats?.flaky ?? 0);
  console.log(p, f);' "$1"; }
# node --test writes TAP; a test cancelled because its suite's set-up failed
# did not pass either.
count_tap() {
  local p f c
  p=$(grep -E '^# pass ' "$1" | awk '{print $3}'); f=$(grep -E '^# fail ' "$1" | awk '{print $3}')
  c=$(grep -E '^# cancelled ' "$1" | awk '{print $3}')
  if [ -n "$p" ]; then add "$p" "$(( ${f:-0} + ${c:-0} ))" "$2"; else add 0 1 "$2 (no report)"; fi
}

(cd "$here/web" && npx vitest run --reporter=default --reporter=json --outputFile="$out/vitest.json") 2>&1 | tee "$out/vitest.log"
if [ -f "$out/vitest.json" ]; then add $(count_json "$out/vitest.json") vitest; else add 0 1 "vitest (no report)"; fi

# The front end's folders, as scripts/check_layers.py (in ctest) checks the
# native ones: the check itself, then the table test of its rules.
if node "$here/scripts/check_web_layers.mjs" 2>&1 | tee "$out/web-layers.log"; then add 1 0 "front-end folders"
else add 0 1 "front-end folders"; fi
node --test --test-reporter=spec --test-reporter=tap --test-reporter-destination=stdout \
  --test-reporter-destination="$out/web-layers-rules.tap" "$here/scripts/check_web_layers.test.mjs" 2>&1 | tee "$out/web-layers-rules.log"
count_tap "$out/web-layers-rules.tap" "front-end folder rules"

if [ -d "$here/web/e2e" ]; then
  (cd "$here/web" && PLAYWRIGHT_JSON_OUTPUT_NAME="$out/playwright.json" \
     npx playwright test --reporter=list,json) 2>&1 | tee "$out/playwright.log"
  if [ -f "$out/playwright.json" ]; then add $(count_json "$out/playwright.json") playwright; else add 0 1 "playwright (no report)"; fi
fi

# Real-program tests: the built program under Xvfb, driven over WebDriver.
if [ -d "$here/tests/e2e" ]; then
  TAVRO_BUILD_DIR="$build" node --test --test-concurrency=1 --test-timeout=600000 --test-reporter=spec \
    --test-reporter=tap --test-reporter-destination=stdout \
    --test-reporter-destination="$out/e2e.tap" "$here"/tests/e2e/*.test.mjs "$here"/tests/e2e/journeys/*.test.mjs 2>&1 | tee "$out/e2e.log"
  count_tap "$out/e2e.tap" e2e
fi

# A CI run shows only the end of this output: name what failed there.
if [ "$failed" -ne 0 ]; then echo "== what failed"; node "$here/scripts/failed_tests.mjs" "$out"; fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
