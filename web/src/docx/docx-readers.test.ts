// @vitest-environment node
// The written files as other programs read them: Info-ZIP's unzip, the
// python-docx library and LibreOffice.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { buildDocx, type DocxParagraph } from './docx';
import { buildZip } from './zip';

const dir = mkdtempSync(join(tmpdir(), 'docx-readers-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

// unzip prints names in the locale's character set.
const env = { ...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' };
// LibreOffice's first start builds its profile: minutes on a busy machine.
const run = (command: string, args: string[]) => execFileSync(command, args, { encoding: 'utf8', cwd: dir, env, timeout: 300_000 });

const paragraphs: DocxParagraph[] = [
  { text: 'Weekly <sync> & "notes" \'x\'', style: 'heading1' },
  { text: 'Decisions', style: 'heading2' },
  { runs: [{ text: 'bold', bold: true }, { text: ' and ' }, { text: 'struck', strikethrough: true }] },
  { text: 'ship it', listKind: 'unordered', listMarker: '☑' },
  { text: 'nested', listKind: 'ordered', listMarker: '2.', indentLevel: 1 },
  { text: 'control\u0001character', quote: true },
  { text: 'Generated with Tavro · On-device AI by default' },
  { text: 'tavro.example', hyperlink: { url: 'https://tavro.example/?a=1&b=2' } },
];
const docxPath = join(dir, 'summary.docx');
writeFileSync(docxPath, buildDocx(paragraphs));

// Debian's python3, where its python3-docx lives.
const READ_WITH_PYTHON_DOCX = `
import json, sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
out = []
for p in d.paragraphs:
    links = [d.part.rels[h.get(qn('r:id'))].target_ref for h in p._p.iter(qn('w:hyperlink'))]
    # Its paragraph text leaves out runs inside links: read every w:t.
    text = ''.join(t.text or '' for t in p._p.iter(qn('w:t')))
    out.append({'text': text, 'style': p.style.name, 'links': links})
print(json.dumps(out))
`;

describe('readers of the written files', () => {
  // Debian's unzip 6.0 reads every name of a "version made by 20" (MS-DOS)
  // archive in a DOS code page, UTF-8 flag or not, and its build has no -O
  // to say otherwise; 7-Zip and Python honour the flag.
  it('unzip tests the package; 7-Zip and Python list a non-ASCII name as written', () => {
    expect(run('unzip', ['-t', docxPath])).toMatch(/No errors detected/);
    const zipPath = join(dir, 'names.zip');
    writeFileSync(zipPath, buildZip([{ path: '会议_总结.md', data: 'x' }]));
    expect(run('unzip', ['-t', zipPath])).toMatch(/No errors detected/);
    expect(run('7zz', ['l', zipPath])).toContain('会议_总结.md');
    const names = run('/usr/bin/python3', ['-c', 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist()[0])', zipPath]);
    expect(names.trim()).toBe('会议_总结.md');
  });

  it('python-docx reads the text literally, the heading styles, the marker and the link', () => {
    const read = JSON.parse(run('/usr/bin/python3', ['-c', READ_WITH_PYTHON_DOCX, docxPath])) as Array<{ text: string; style: string; links: string[] }>;
    expect(read.map((p) => p.text)).toEqual([
      'Weekly <sync> & "notes" \'x\'',
      'Decisions',
      'bold and struck',
      '☑ ship it',
      '2. nested',
      'controlcharacter',
      'Generated with Tavro · On-device AI by default',
      'tavro.example',
    ]);
    expect(read.slice(0, 3).map((p) => p.style)).toEqual(['Heading 1', 'Heading 2', 'Normal']);
    expect(read[7]!.links).toEqual(['https://tavro.example/?a=1&b=2']);
  });

  it('LibreOffice converts it to a PDF holding its text', () => {
    run('libreoffice', [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', 'pdf', '--outdir', dir, docxPath]);
    const text = run('pdftotext', ['-layout', join(dir, 'summary.pdf'), '-']);
    expect(text).toContain('Weekly <sync> & "notes"');
    expect(text).toContain('☑ ship it');
    expect(text).toContain('tavro.example');
    if (process.env.TAVRO_DOCX_PAGE) {
      run('pdftoppm', ['-png', '-r', '60', '-singlefile', join(dir, 'summary.pdf'), process.env.TAVRO_DOCX_PAGE]);
    }
    expect(readFileSync(join(dir, 'summary.pdf')).subarray(0, 5).toString()).toBe('%PDF-');
  }, 330_000);
});
