#!/usr/bin/env node
// Fails when the front end's folders (web/src/<folder>) stop forming floors.
//
// Every top-level folder of web/src has a rank; a file may import only its
// own folder or one of a lower or equal rank:
//   0 native
//   1 settings, db, events, bridge, wiring, navigation
//   2 every other folder: a feature (files/, account/, ...)
//   3 ui, readmodels
//   4 pages
//   5 app
// Besides:
//   - no two folders import each other, directly or through others
//     (the ranks and this rule count production files only: a test sits
//     above its folder and may set up what it needs from any floor);
//   - nothing but main.tsx imports app/;
//   - pages compose: no page imports native/, db/ or bridge/ (nor app/, as
//     above); they reach the native side and the data through the features;
//   - a folder with an index.ts is entered only through it (its testing/
//     folder excepted, which tests enter directly); inside, relative paths,
//     never the own index (a test may use it: nothing imports a test); an
//     index names what it exports (no export *);
//   - production code never imports a testing/ folder;
//   - the raw bridge (invokeCommand, listenRaw, __KARVO_INTERNALS__) is
//     spelled only in native/, tests included: others use native/testing;
//   - no literal JSX text and no literal title, aria-label, placeholder or
//     alt outside locales/ folders; a text that stays in one language
//     whatever the interface language carries the comment "fixed-text:" and
//     why, on its line or the line before. Tests are exempt from this rule.
// An import counts in every form: import, import type, export … from,
// import(), declare module.
//
// Usage: check_web_layers.mjs [source root, default web/src]
// Prints one line per problem and a count; exits 1 when there is any.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const ts = createRequire(join(here, '..', 'web', 'package.json'))('typescript');

const RANKS = {
  native: 0,
  settings: 1, db: 1, events: 1, bridge: 1, wiring: 1, navigation: 1,
  ui: 3, readmodels: 3,
  pages: 4,
  app: 5,
};
const FEATURE_RANK = 2;
const ROOT = '';
const ROOT_RANK = 6;
const ENTRY = 'main.tsx';
const RAW_BRIDGE = new Set(['invokeCommand', 'listenRaw', '__KARVO_INTERNALS__']);
const TEXT_ATTRIBUTES = new Set(['title', 'aria-label', 'placeholder', 'alt']);
const ALLOW_TEXT = 'fixed-text:';
const BELOW_PAGES = new Set(['native', 'db', 'bridge']);

export const RULES = {
  upward: 'nothing imports upward',
  cycle: 'these folders import each other',
  app: 'only main.tsx imports app/',
  pages: 'pages compose: they import no native/, db/, bridge/ or app/',
  index: 'is entered only through its index.ts',
  ownIndex: 'inside a folder, relative paths, never its own index',
  exportAll: 'an index names what it exports (no export *)',
  testing: 'production code never imports a testing/ folder',
  rawBridge: 'the raw bridge is used only in native/',
  text: 'outside locales; every visible text goes through a key',
};

const rankOf = (folder) => (folder === ROOT ? ROOT_RANK : (RANKS[folder] ?? FEATURE_RANK));
const folderLabel = (folder) => (folder === ROOT ? 'the root' : folder + '/');
const isTest = (path) => /\.test\.tsx?$/.test(path) || path.split('/').includes('testing');
const parts = (path) => path.split('/');
const folderOf = (path) => (parts(path).length > 1 ? parts(path)[0] : ROOT);

function sourceFiles(root) {
  const out = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir).sort()) {
      const full = join(dir, name);
      if (statSync(full).isDirectory()) walk(full);
      else if (/\.tsx?$/.test(name)) out.push(relative(root, full).split(sep).join('/'));
    }
  };
  walk(root);
  return out;
}

// The file a relative specifier names, as a path below the root (or the
// specifier's own path when it names no source file, such as a style sheet).
function resolveSpecifier(root, from, specifier) {
  const base = join(dirname(join(root, from)), specifier);
  const candidates = [base, base + '.ts', base + '.tsx', join(base, 'index.ts'), join(base, 'index.tsx')];
  const found = candidates.find((c) => existsSync(c) && statSync(c).isFile()) ?? base;
  return relative(root, found).split(sep).join('/');
}

function importsOf(source) {
  const found = [];
  const add = (node) => {
    if (node && ts.isStringLiteralLike(node)) found.push({ specifier: node.text, line: lineOf(source, node) });
  };
  const visit = (node) => {
    if (ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) add(node.moduleSpecifier);
    else if (ts.isModuleDeclaration(node) && ts.isStringLiteral(node.name)) add(node.name);
    else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword) add(node.arguments[0]);
    else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument)) add(node.argument.literal);
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found.filter((i) => i.specifier.startsWith('.'));
}

const lineOf = (source, node) => source.getLineAndCharacterOfPosition(node.getStart(source)).line + 1;

function allowedText(text, line) {
  const lines = text.split('\n');
  return [lines[line - 1], lines[line - 2]].some((l) => l !== undefined && l.includes(ALLOW_TEXT));
}

function contentProblems(path, text, source) {
  const problems = [];
  const raw = new Set();
  const inLocales = parts(path).includes('locales');
  const visit = (node) => {
    if ((ts.isIdentifier(node) || ts.isPrivateIdentifier(node)) && RAW_BRIDGE.has(node.text)) raw.add(node.text);
    if (!isTest(path) && !inLocales) {
      if (ts.isJsxText(node) && node.text.trim() !== '' && !allowedText(text, lineOf(source, node)))
        problems.push(`${path}:${lineOf(source, node)}: literal JSX text "${node.text.trim()}" ${RULES.text}`);
      if (ts.isJsxAttribute(node) && TEXT_ATTRIBUTES.has(node.name.getText(source))) {
        const value = node.initializer && ts.isJsxExpression(node.initializer) ? node.initializer.expression : node.initializer;
        if (value && ts.isStringLiteralLike(value) && value.text.trim() !== '' && !allowedText(text, lineOf(source, node)))
          problems.push(`${path}:${lineOf(source, node)}: literal ${node.name.getText(source)}="${value.text}" ${RULES.text}`);
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  if (raw.size && folderOf(path) !== 'native') problems.push(`${path}: spells ${[...raw].join(', ')}; ${RULES.rawBridge}`);
  if (/^[^/]+\/index\.tsx?$/.test(path))
    source.statements
      .filter((s) => ts.isExportDeclaration(s) && !s.exportClause)
      .forEach((s) => problems.push(`${path}:${lineOf(source, s)}: export * ${RULES.exportAll}`));
  return problems;
}

// The groups of two or more folders that reach each other (Tarjan).
function cycles(graph) {
  const index = new Map(), low = new Map(), stack = [], onStack = new Set(), out = [];
  let counter = 0;
  const visit = (v) => {
    index.set(v, counter);
    low.set(v, counter++);
    stack.push(v);
    onStack.add(v);
    for (const w of [...(graph.get(v) ?? [])].sort()) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v), low.get(w)));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v), index.get(w)));
    }
    if (low.get(v) === index.get(v)) {
      const group = [];
      let w;
      do {
        w = stack.pop();
        onStack.delete(w);
        group.push(w);
      } while (w !== v);
      if (group.length > 1) out.push(group.sort());
    }
  };
  for (const v of [...graph.keys()].sort()) if (!index.has(v)) visit(v);
  return out;
}

export function checkWebLayers(root) {
  const files = sourceFiles(root);
  const withIndex = new Set(files.filter((f) => /^[^/]+\/index\.tsx?$/.test(f)).map(folderOf));
  const problems = [];
  const graph = new Map();
  const edgeWhy = new Map();
  for (const path of files) {
    const text = readFileSync(join(root, path), 'utf8');
    const source = ts.createSourceFile(path, text, ts.ScriptTarget.Latest, true, path.endsWith('.tsx') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
    problems.push(...contentProblems(path, text, source));
    const from = folderOf(path);
    const reported = new Set();
    const report = (key, line) => {
      if (!reported.has(key)) problems.push(line);
      reported.add(key);
    };
    for (const { specifier } of importsOf(source)) {
      const target = resolveSpecifier(root, path, specifier);
      const to = target.startsWith('..') ? undefined : folderOf(target);
      if (to === undefined) continue;
      const targetParts = parts(target);
      const intoTesting = to !== ROOT && targetParts[1] === 'testing';
      if (intoTesting && !isTest(path)) report(`testing ${to}`, `${path}: imports ${specifier}; ${RULES.testing}`);
      if (to === from) {
        if (!isTest(path) && to !== ROOT && withIndex.has(to) && targetParts.length === 2 && /^index\.tsx?$/.test(targetParts[1]) && !/^[^/]+\/index\.tsx?$/.test(path))
          report(`own ${to}`, `${path}: imports ${specifier}; ${RULES.ownIndex}`);
        continue;
      }
      if (!isTest(path)) {
        graph.set(from, (graph.get(from) ?? new Set()).add(to));
        if (!edgeWhy.has(`${from}>${to}`)) edgeWhy.set(`${from}>${to}`, `${path} imports ${specifier}`);
      }
      if (from === 'pages' && BELOW_PAGES.has(to) && !isTest(path)) report(`pages ${to}`, `${path}: imports ${specifier}; ${RULES.pages}`);
      if (to === 'app') {
        if (path !== ENTRY) report('app', `${path}: imports ${specifier}; ${RULES.app}`);
      } else if (rankOf(to) > rankOf(from) && !isTest(path))
        report(`up ${to}`, `${path}: imports ${specifier} (${folderLabel(to)}, rank ${rankOf(to)}) from ${folderLabel(from)} (rank ${rankOf(from)}); ${RULES.upward}`);
      const throughIndex = targetParts.length === 2 && /^index\.tsx?$/.test(targetParts[1]);
      if (to !== ROOT && withIndex.has(to) && !throughIndex && !intoTesting)
        report(`index ${to}`, `${path}: imports ${specifier}; ${folderLabel(to)} ${RULES.index}`);
    }
  }
  for (const group of cycles(graph)) {
    const members = new Set(group);
    const why = group.flatMap((a) => [...(graph.get(a) ?? [])].filter((b) => members.has(b)).map((b) => edgeWhy.get(`${a}>${b}`)));
    problems.push(`${RULES.cycle}: ${group.map(folderLabel).join(', ')} (${why.join('; ')})`);
  }
  return { files: files.length, problems };
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = resolve(process.argv[2] ?? join(here, '..', 'web', 'src'));
  const { files, problems } = checkWebLayers(root);
  for (const p of problems) console.log(p);
  console.log(`${files} files, ${problems.length} problems`);
  process.exit(problems.length ? 1 : 0);
}
