// The front end's folder check, rule by rule: a scratch copy of web/src with
// one case planted fails with that rule's text, and the tree as it is passes.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { checkWebLayers, RULES } from './check_web_layers.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const source = join(here, '..', 'web', 'src');
const script = join(here, 'check_web_layers.mjs');

// Each case writes its files into a fresh copy and names the rule whose
// text the problem carries, with the file it is reported for.
const CASES = [
  // navigation/ is reached by no feature, so the planted import makes no cycle beside it.
  ['an import upward', 'upward', 'navigation/planted.ts', { 'navigation/planted.ts': "export { filesFeature } from '../files';\n" }],
  [
    'two folders that import each other',
    'cycle',
    'bridge/, db/',
    { 'db/planted.ts': "export { WindowBridge } from '../bridge';\n", 'bridge/planted.ts': "export { NativeSqlPort } from '../db';\n" },
  ],
  ['an import of app/ outside main.tsx', 'app', 'planted.ts', { 'planted.ts': "export { startWindow } from './app';\n" }],
  ['a page importing the native side', 'pages', 'pages/planted.ts', { 'pages/planted.ts': "export type { MeetingApplicationId } from '../native';\n" }],
  ['an import past a folder\u2019s index', 'index', 'pages/planted.ts', { 'pages/planted.ts': "export type { FileRecord } from '../files/file-record';\n" }],
  ['an import of the own index', 'ownIndex', 'files/planted.ts', { 'files/planted.ts': "export { filesFeature } from '.';\n" }],
  ['an index that exports everything', 'exportAll', 'files/index.ts', { 'files/index.ts': { append: "export * from './file-record';\n" } }],
  ['production code importing a testing/ folder', 'testing', 'files/planted.ts', {
    'files/planted.ts': "export { installFakeShell } from '../native/testing/fake-shell';\n",
  }],
  ['the raw bridge outside native/', 'rawBridge', 'files/planted.test.ts', {
    'files/planted.test.ts': 'export const shell = () => window.__KARVO_INTERNALS__;\n',
  }],
  ['literal JSX text', 'text', 'ui/planted.tsx', { 'ui/planted.tsx': 'export const Hello = () => <p>Hello</p>;\n' }],
  ['a literal accessible name', 'text', 'ui/planted.tsx', { 'ui/planted.tsx': 'export const Logo = () => <img alt="logo" src="x.png" />;\n' }],
];

function scratchCopy(files) {
  const root = mkdtempSync(join(tmpdir(), 'web-layers-'));
  cpSync(source, root, { recursive: true });
  for (const [path, content] of Object.entries(files)) {
    if (typeof content === 'string') writeFileSync(join(root, path), content);
    else appendFileSync(join(root, path), content.append);
  }
  return root;
}

describe('the front-end folder check', () => {
  const copies = [];
  const copy = (files) => {
    const root = scratchCopy(files);
    copies.push(root);
    return root;
  };
  after(() => copies.forEach((root) => rmSync(root, { recursive: true, force: true })));

  it('finds no problem in the tree as it is', () => {
    assert.deepEqual(checkWebLayers(source).problems, []);
  });

  for (const [name, rule, where, files] of CASES)
    it(`reports ${name} with its rule's text`, () => {
      const { problems } = checkWebLayers(copy(files));
      assert.equal(problems.length, 1, problems.join('\n'));
      assert.ok(problems[0].includes(RULES[rule]), problems[0]);
      assert.ok(problems[0].includes(where), problems[0]);
    });

  it('lets a text fixed in one language stand with its comment, and texts inside locales/', () => {
    const root = copy({
      'ui/planted.tsx': 'export const Name = () => (\n  // fixed-text: the product name is the same in every language.\n  <b>Tavro</b>\n);\n',
      'ui/locales/planted.tsx': 'export const Sample = () => <i>sample</i>;\n',
    });
    assert.deepEqual(checkWebLayers(root).problems, []);
  });

  it('exits 1 with the problem and its count as a command, 0 for a clean tree', () => {
    const root = copy(CASES[0][3]);
    const failed = spawnSync(process.execPath, [script, root], { encoding: 'utf8' });
    assert.equal(failed.status, 1);
    assert.match(failed.stdout, new RegExp(`^navigation/planted\\.ts: .*${RULES.upward}$`, 'm'));
    assert.match(failed.stdout, /files, 1 problems\n$/);
    assert.match(execFileSync(process.execPath, [script, source], { encoding: 'utf8' }), / files, 0 problems\n$/);
  });
});
