// Search and export in the real program under Xvfb: a library file with a
// transcript and a summary, found on the search route by a word deep in its
// transcript; its card's "more" menu, the export dialog, and the system's
// save dialog answered with xdotool. The Word summary is read back with
// python-docx; the recording is copied natively, byte for byte.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { appDataDir, buildDir, invokeCommand, startProgram, reloadPage, waitForPageReady } from './webdriver.mjs';

const run = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8' }).trim();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const visibleWindows = (pid) => {
  try {
    return run('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '']).split('\n').filter(Boolean);
  } catch {
    return [];
  }
};
// Clicks the first element of `selector` whose text is `text` (any, without one).
const clickScript = `
  const [selector, text] = arguments;
  const hit = [...document.querySelectorAll(selector)].find((e) => !text || e.textContent.trim() === text);
  if (!hit || hit.disabled) return false;
  hit.click();
  return true;`;

// The word sits past the transcript's 120-character preview, so only the
// second step of the result card (the full transcript) finds it.
const KEYWORD = 'roadmap';
const SEGMENTS = [
  { id: 's1', start: 0.5, end: 6, text: 'Good morning everyone, thanks for joining the weekly sync of the platform team today.', speaker: 0, speakerName: 'Speaker 1' },
  { id: 's2', start: 6, end: 14, text: 'Before anything else, let us look back at what shipped since last week and what slipped.', speaker: 1, speakerName: 'Speaker 2' },
  { id: 's3', start: 14, end: 22, text: 'Then we agree on the Roadmap for the next quarter and who owns which part of it.', speaker: 0, speakerName: 'Speaker 1' },
];
const SUMMARY = [
  '# Weekly sync',
  '',
  '## Decisions',
  '',
  '- [x] **Roadmap** agreed at [00:14](tavro://audio/seek?fileId=1&t=14)',
  '- Budget <review> & "sign-off" next week',
  '',
  '## Next steps',
  '',
  '1. Ana drafts the plan',
].join('\n');
const CREATED = new Date(2025, 5, 11, 9, 30, 5).getTime();
const WEBSITE = { websiteHost: 'tavro.example', websiteUrl: 'https://www.tavro.example/home' };
// Screenshots of the search page and the export dialog, to look at.
const shots = join(buildDir, 'test-results');
const DIALOG_CLOSED = `return !document.querySelector('.ant-modal-wrap:not([style*="display: none"]) [data-testid="export-dialog"]')`;

// Debian's python3 with its python3-docx: paragraph texts (links included),
// style names and the link targets.
const READ_WITH_PYTHON_DOCX = `
import json, sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
out = []
for p in d.paragraphs:
    links = [d.part.rels[h.get(qn('r:id'))].target_ref for h in p._p.iter(qn('w:hyperlink'))]
    text = ''.join(t.text or '' for t in p._p.iter(qn('w:t')))
    out.append({'text': text, 'style': p.style.name, 'links': links})
print(json.dumps(out))
`;

describe('search and export in the program', () => {
  let program;
  let session;
  let data;
  let anchor;
  const recording = Buffer.alloc(96 * 1024);
  for (let i = 0; i < recording.length; i += 1) recording[i] = (i * 13) % 251;

  before(async () => {
    program = await startProgram({
      seed(dataDir) {
        mkdirSync(join(dataDir, 'audio'), { recursive: true });
        writeFileSync(join(dataDir, 'audio', 'weekly.wav'), recording);
        const configDir = join(dataDir, '..', '..', 'config', 'com.brantoric.tavrodesktop');
        mkdirSync(configDir, { recursive: true });
        writeFileSync(join(configDir, 'service-settings.json'), JSON.stringify({ links: WEBSITE }));
      },
    });
    session = program.session;
    data = appDataDir(program.home);
    await waitForPageReady(session);
    const db = 'sqlite:tavro.db';
    await invokeCommand(session, 'plugin:sql|load', { db });
    const sql = async (query, values) => {
      const r = await invokeCommand(session, 'plugin:sql|execute', { db, query, values });
      assert.equal(r.value?.rowsAffected, 1, JSON.stringify(r));
      return r.value.lastInsertId;
    };
    // The id the library gives (a first start has added its guide sample).
    const fileId = await sql('INSERT INTO files (title, url, size, duration, createTime, updateTime) VALUES ($1, $2, $3, $4, $5, $6)', [
      'Weekly sync', 'audio/weekly.wav', recording.length, 75, CREATED, CREATED,
    ]);
    const text = SEGMENTS.map((s) => s.text).join(' ');
    await sql(
      `INSERT INTO transcription_results (fileId, taskId, mode, language, model, segmentsJson, speakerAliasesJson, preview, charCount, segmentCount, resultVersion, generatedAt, updatedAt)
       VALUES ($1, 'tr-1', 'local', 'en', 'm', $2, '{}', $3, $4, $5, 1, 1000, 1000)`,
      [fileId, JSON.stringify(SEGMENTS), text.slice(0, 120), text.length, SEGMENTS.length],
    );
    await sql(
      `INSERT INTO summary_results (fileId, taskId, templateId, mode, promptTitle, promptSource, summaryText, preview, charCount, generatedAt, updatedAt)
       VALUES ($1, 'sum-1', 1, 'cloud', 'Meeting minutes', 'default', $2, $3, $4, 1000, 1000)`,
      [fileId, SUMMARY.replaceAll('fileId=1&', `fileId=${fileId}&`), 'Weekly sync Decisions', SUMMARY.length],
    );
    anchor = `[00:14](tavro://audio/seek?fileId=${fileId}&t=14)`;
    await reloadPage(session, `location.hash = '#/home/search?q=${KEYWORD}'`);
  });
  after(async () => {
    await program?.stop();
  });

  // Exports the card's file as `kind` (and `format`), answering the save
  // dialog with `target`; waits for the file and for the dialog to close.
  async function openDialog(menuEntry, kind, format) {
    await session.waitFor(clickScript, { args: ['[data-testid="search-card-more"]', ''] });
    await session.waitFor(clickScript, { args: ['.ant-dropdown:not(.ant-dropdown-hidden) .ant-dropdown-menu-item', menuEntry] });
    await session.waitFor(clickScript, { args: ['.ant-radio-button-wrapper', kind] });
    if (format) await session.waitFor(clickScript, { args: ['[data-testid="export-dialog"] .ant-radio-wrapper', format] });
  }
  // Once the menus' and dialogs' motions are over (their classes gone, no
  // animation running; frames are slow while software rendering composites
  // them) and two more frames are drawn.
  const screenshot = async (name) => {
    await session.waitFor(
      `return !document.querySelector('[class*="-appear"], [class*="-enter"], [class*="-leave"]') &&
         document.getAnimations().every((a) => a.playState !== 'running')`,
      { timeoutMs: 30000 },
    );
    await session.executeAsync(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`);
    mkdirSync(shots, { recursive: true });
    writeFileSync(join(shots, name), await session.screenshot());
  };

  async function exportThroughDialogs(kind, format, target, shot) {
    await openDialog('Export', kind, format);
    if (shot) {
      await session.waitFor(`return !document.querySelector('.ant-modal-footer button[disabled]')`);
      await screenshot(shot);
    }
    const pid = program.pid();
    const before = new Set(visibleWindows(pid));
    // The real availability arrives before the button is enabled.
    await session.waitFor(clickScript, { args: ['.ant-modal-footer button', 'Export File'] });
    let dialog;
    for (let i = 0; i < 200 && !dialog; i += 1) {
      dialog = visibleWindows(pid).find((w) => !before.has(w));
      if (!dialog) await sleep(50);
    }
    assert.ok(dialog, 'the save dialog appeared');
    // A dialog mapped on a loaded machine may not take keys yet; while it is
    // still open and nothing is written, type the path again.
    const written = () => existsSync(target) && statSync(target).size > 0;
    for (let attempt = 0; attempt < 4 && !written() && visibleWindows(pid).includes(dialog); attempt += 1) {
      run('xdotool', ['windowfocus', '--sync', dialog]);
      run('xdotool', ['key', '--window', dialog, '--clearmodifiers', 'ctrl+a']);
      run('xdotool', ['type', '--window', dialog, '--delay', '5', target]);
      run('xdotool', ['key', '--window', dialog, 'Return']);
      for (let i = 0; i < 200 && !written() && visibleWindows(pid).includes(dialog); i += 1) await sleep(50);
    }
    for (let i = 0; i < 600 && !written(); i += 1) await sleep(50);
    // A completed export closes the dialog.
    await session.waitFor(DIALOG_CLOSED);
  }

  it('"q" shows the card with the transcript\u2019s snippet, the word marked in its own case', async () => {
    const card = await session.waitFor(
      `const card = document.querySelector('[data-testid="search-card"]');
       const group = card && card.querySelector('[data-source="transcript"]');
       return group && group.querySelector('mark') ? { group: group.textContent, mark: group.querySelector('mark').textContent } : null;`,
    );
    assert.equal(card.mark, 'Roadmap');
    assert.match(card.group, /^\[Transcript\] \.\.\..*agree on the Roadmap for the next quarter/);
    const footer = await session.execute(`return document.querySelector('[data-testid="search-card"] .search-card-footer').textContent`);
    assert.equal(footer, '2025-06-11 09:30:05 · 01:15');
    await screenshot('search-page-en.png');
  });

  it('"more", "Export", "AI Summary", "Microsoft Word", "Export File": python-docx reads the headings, the text and the footer link', async () => {
    mkdirSync(join(program.home, 'exported'), { recursive: true });
    const target = join(program.home, 'exported', 'summary.docx');
    await exportThroughDialogs('AI Summary', 'Microsoft Word', target, 'export-dialog-en.png');
    const read = JSON.parse(run('/usr/bin/python3', ['-c', READ_WITH_PYTHON_DOCX, target]));
    assert.deepEqual(
      read.map((p) => [p.style, p.text]),
      [
        ['Heading 1', 'Weekly sync'],
        ['Heading 2', 'Decisions'],
        ['Normal', `☑ Roadmap agreed at ${anchor}`],
        ['Normal', '• Budget <review> & "sign-off" next week'],
        ['Heading 2', 'Next steps'],
        ['Normal', '1. Ana drafts the plan'],
        ['Normal', 'Generated with Tavro · On-device AI by default'],
        ['Normal', 'tavro.example'],
      ],
    );
    assert.deepEqual(read.at(-1).links, [WEBSITE.websiteUrl]);
    if (process.env.TAVRO_EXPORT_KEEP) execFileSync('cp', [target, process.env.TAVRO_EXPORT_KEEP]);
  });

  it('"Audio", "Export File": the save dialog\u2019s path gets a copy equal to the recording', async () => {
    await openDialog('Export', 'Audio');
    assert.equal(
      await session.waitFor(`return document.querySelector('[data-testid="export-file-name"]')?.textContent`),
      'Weekly sync_Tavro.wav',
    );
    // Closed again; the export below opens it afresh.
    await session.waitFor(clickScript, { args: ['.ant-modal-close', ''] });
    await session.waitFor(DIALOG_CLOSED);
    const target = join(program.home, 'exported', 'copy.wav');
    await exportThroughDialogs('Audio', undefined, target);
    execFileSync('cmp', [join(data, 'audio', 'weekly.wav'), target]);
  });

  it('in Chinese: the card, the menu and the dialog speak Chinese, and the summary\u2019s name uses the Chinese words', async () => {
    await reloadPage(session, `localStorage.setItem('tavro.interfaceLanguage.setting.v1', '"zh"')`);
    const group = await session.waitFor(`return document.querySelector('[data-testid="search-card"] [data-source="transcript"] mark') && document.querySelector('[data-testid="search-card"] [data-source="transcript"]').textContent`);
    assert.match(group, /^\[转写\] /);
    await screenshot('search-page-zh.png');
    await openDialog('导出', 'AI 总结', 'Microsoft Word');
    assert.equal(await session.waitFor(`return document.querySelector('[data-testid="export-file-name"]')?.textContent`), 'Weekly sync_总结_澄音随记.docx');
    await session.waitFor(`return !document.querySelector('.ant-modal-footer button[disabled]')`);
    assert.equal(await session.execute(`return document.querySelector('.ant-modal-footer button').textContent`), '导出文件');
    await screenshot('export-dialog-zh.png');
    await session.waitFor(clickScript, { args: ['.ant-modal-close', ''] });
    await session.waitFor(DIALOG_CLOSED);
  });
});
