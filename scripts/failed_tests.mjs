// Names the tests that failed in a test run's reports (the folder
// scripts/test.sh writes them to), one line each: a CI run shows only the
// end of the run's output, where the runners' own accounts are long gone.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const out = process.argv[2];
const read = (name) => (existsSync(join(out, name)) ? readFileSync(join(out, name), 'utf8') : '');

const ctest = /The following tests FAILED:\n([\s\S]*?)(?:\nErrors while running|$)/.exec(read('ctest.log'));
if (ctest) for (const line of ctest[1].split('\n').filter((l) => l.trim())) console.log('ctest:', line.trim());

const vitest = read('vitest.json');
if (vitest)
  for (const file of JSON.parse(vitest).testResults ?? [])
    for (const t of file.assertionResults ?? []) if (t.status === 'failed') console.log('vitest:', file.name, '›', t.fullName);

const walk = (suite, path) => {
  for (const spec of suite.specs ?? [])
    for (const t of spec.tests ?? [])
      if (t.status !== 'expected' && t.status !== 'skipped')
        console.log('playwright:', spec.file, '›', [...path, spec.title].join(' › '), `(${t.status})`);
  for (const inner of suite.suites ?? []) walk(inner, [...path, inner.title]);
};
const playwright = read('playwright.json');
if (playwright) for (const suite of JSON.parse(playwright).suites ?? []) walk(suite, []);

// node --test: a failed test and the suites holding it, each "not ok".
for (const tap of readdirSync(out).filter((n) => n.endsWith('.tap')))
  for (const line of read(tap).split('\n')) if (/^\s*not ok /.test(line)) console.log(`${tap}:`, line.trim());
