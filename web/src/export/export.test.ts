import { strFromU8, unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { formatClock, speakerDisplayName, summaryContent, transcriptContent } from './content';
import { createExportService, type ExportPlatform, type ExportSources } from './export-service';
import { buildExportFileName, extensionOf } from './file-name';
import { exportWebsiteOf } from './footer';
import { markdownToPlainText } from '../markdown';
import { markdownToDocParagraphs } from './markdown-text';

const website = { host: 'tavro.app', url: 'https://tavro.app' };
const ANCHOR = '[00:42](tavro://audio/seek?fileId=7&t=42)';

describe('file names', () => {
  it.each([
    ['Weekly sync.m4a', 'docx', 'summary', 'en', 'Weekly sync_Summary_Tavro.docx'],
    ['notes.', 'txt', 'transcript', 'en', 'notes_Tavro.txt'],
    ['周会', 'md', 'summary', 'zh', '周会_总结_澄音随记.md'],
    ['周会', 'md', 'summary', 'ja', '周会_Summary_Tavro.md'],
    ['  a:b*c?  ', '..TXT ', 'transcript', 'en', 'a-b-c-_Tavro.txt'],
    ['.hidden', 'txt', 'transcript', 'en', '.hidden_Tavro.txt'],
    ['rec.wav', 'wav', 'audio', 'zh-CN', 'rec_澄音随记.wav'],
  ])('%j as %s %s in %s', (title, extension, exportType, language, expected) => {
    expect(buildExportFileName({ title, extension, exportType: exportType as 'summary', language })).toBe(expected);
  });

  it.each(['CON', 'con.txt', 'lpt9', '...', ' '])('refuses the title %j', (title) => {
    expect(() => buildExportFileName({ title, extension: 'txt', exportType: 'transcript', language: 'en' })).toThrow(
      'Export file name part is empty or reserved',
    );
  });

  it('refuses an empty extension', () => {
    expect(() => buildExportFileName({ title: 'a', extension: '...', exportType: 'audio', language: 'en' })).toThrow(
      'Export file extension is empty',
    );
  });

  it.each([
    ['audio/2024/rec.M4A?x=1#y', 'm4a'],
    ['C:\\data\\audio\\a.wav', 'wav'],
    ['audio/.hidden', undefined],
    ['audio/noext', undefined],
    ['audio/trailing.', undefined],
  ])('the extension of %j', (path, expected) => {
    expect(extensionOf(path)).toBe(expected);
  });
});

describe('transcript content', () => {
  const segments = [
    { start: 3725, text: ' later ', speaker: 1, speakerName: 'speaker 2' },
    { start: 5, text: 'first', speaker: 0, speakerName: 'Ann' },
    { start: 9, text: '   ', speaker: 0 },
  ];
  const options = { showSpeaker: true, showTimeline: true, mergeSegments: false };

  it('one line a segment, by start time, with time and speaker', () => {
    const content = transcriptContent({ segments, options, language: 'en', website });
    expect(content.text).toBe(
      '[00:05] Ann: first\n\n[01:02:05] Speaker 2: later\n\nGenerated with Tavro · On-device AI by default\n\ntavro.app',
    );
    expect(content.paragraphs.at(-1)).toEqual({ text: 'tavro.app', hyperlink: { url: 'https://tavro.app' } });
  });

  it('merged text carries no times and no speakers, though both switches were on', () => {
    const content = transcriptContent({ segments, options: { ...options, mergeSegments: true }, language: 'zh', website });
    expect(content.paragraphs[0]).toEqual({ text: 'first later' });
    expect(content.text).toBe('first later\n\n澄音随记 · 本地AI优先\n\ntavro.app');
  });

  it('without text fails', () => {
    expect(() => transcriptContent({ segments: [{ start: 0, text: ' ' }], options, language: 'en', website })).toThrow(
      'Transcript export content is empty',
    );
  });

  it.each([
    [0, 'Ann', { 0: ' Bo ' }, 'en', 'Bo'],
    [1, 'speaker 2', {}, 'zh', '说话人 2'],
    [1, 'Speaker 3', {}, 'en', 'Speaker 3'],
    [2, '', {}, 'en', 'Speaker 3'],
    [0, '发言人1', {}, 'en', 'Speaker 1'],
  ])('speaker %i named %j shows', (speaker, name, aliases, language, expected) => {
    expect(speakerDisplayName(speaker, name, aliases, language)).toBe(expected);
  });

  it('clock texts', () => {
    expect([formatClock(0), formatClock(59.9), formatClock(3599), formatClock(3600)]).toEqual(['00:00', '00:59', '59:59', '01:00:00']);
  });
});

describe('the footer\u2019s website from the service settings', () => {
  it.each([
    ['host and https address as given', { websiteHost: ' tavro.example ', websiteUrl: ' https://www.tavro.example/home ' }, { host: 'tavro.example', url: 'https://www.tavro.example/home' }],
    ['no host: the address\u2019s host', { websiteHost: '', websiteUrl: 'https://tavro.example/' }, { host: 'tavro.example', url: 'https://tavro.example/' }],
    ['an address that is not https links the host instead', { websiteHost: 'tavro.example', websiteUrl: 'javascript:alert(1)' }, { host: 'tavro.example', url: 'https://tavro.example/' }],
    ['plain http too', { websiteHost: 'tavro.example', websiteUrl: 'http://tavro.example' }, { host: 'tavro.example', url: 'https://tavro.example/' }],
    ['nothing usable', undefined, { host: '', url: '' }],
  ])('%s', (_name, links, expected) => {
    expect(exportWebsiteOf(links)).toEqual(expected);
  });
});

describe('summary content', () => {
  const markdown = `# Title\n\n- [x] **done** at ${ANCHOR}\n    > said\n1) one\n\n> quoted\n> more\n\n\`\`\`\ncode *x*\n\`\`\`\nSee [site](https://x.org) ![pic](p.png)`;

  it('markdown gets the footer as a link', () => {
    expect(summaryContent({ markdown: ' a ', format: 'md', language: 'zh', website })).toEqual({
      format: 'md',
      text: 'a\n\n澄音随记 · 本地AI优先\n[tavro.app](https://tavro.app)',
    });
  });

  it('plain text keeps a time anchor as its markdown', () => {
    const content = summaryContent({ markdown, format: 'txt', language: 'en', website });
    expect(content).toEqual({
      format: 'txt',
      text: `Title\n\n[x] done at ${ANCHOR}\nsaid\none\n\nquoted\nmore\n\n\ncode x\n\nSee site pic\n\nGenerated with Tavro · On-device AI by default\ntavro.app`.replace('\n\n\ncode', '\n\ncode'),
    });
  });

  it('Word paragraphs: headings, markers, nesting, quotes, runs, and the anchor literal', () => {
    const paragraphs = markdownToDocParagraphs(markdown, { keepTimeAnchors: true });
    expect(paragraphs).toEqual([
      { runs: [{ text: 'Title' }], style: 'heading1' },
      { runs: [{ text: 'done', bold: true }, { text: ` at ${ANCHOR}` }], listKind: 'unordered', indentLevel: 0, listMarker: '☑' },
      { runs: [{ text: 'said' }], quote: true, indentLevel: 1 },
      { runs: [{ text: 'one' }], listKind: 'ordered', indentLevel: 0, listMarker: '1.' },
      { runs: [{ text: 'quoted more' }], quote: true },
      { runs: [{ text: 'code ' }, { text: 'x', italic: true }, { text: ' See site pic' }] },
    ]);
    const docx = summaryContent({ markdown, format: 'docx', language: 'en', website });
    expect(docx.format === 'docx' && docx.paragraphs.slice(-2)).toEqual([
      { text: 'Generated with Tavro · On-device AI by default' },
      { text: 'tavro.app', hyperlink: { url: 'https://tavro.app' } },
    ]);
  });

  it.each([
    ['## a\n###b', 'a\n###b'],
    ['* x\n2. y\n+ z', 'x\ny\nz'],
    ['**a** __b__ *c* _d_ ~~e~~ `f` <b>g</b>', 'a b c d e f g'],
    ['[t](https://x) [00:01](tavro://audio/seek?t=1)', 't 00:01'],
    ['a\r\n\r\n\r\n\r\nb', 'a\n\nb'],
  ])('plain text of %j', (source, expected) => {
    expect(markdownToPlainText(source)).toBe(expected);
  });

  it('blank fails', () => {
    expect(() => summaryContent({ markdown: ' \n ', format: 'md', language: 'en', website })).toThrow('Summary export content is empty');
  });
});

describe('the export service', () => {
  function setUp(answer: string | null, sources: Partial<ExportSources> = {}) {
    const writes: Array<{ path: string; bytes: Uint8Array }> = [];
    const copies: Array<[string, string]> = [];
    const dialogs: unknown[] = [];
    const events: unknown[] = [];
    const failures: string[] = [];
    const platform: ExportPlatform = {
      saveDialog: async (options) => (dialogs.push(options), answer),
      writeFile: async (path, bytes) => void writes.push({ path, bytes }),
      copyAppDataFile: async (from, to) => void copies.push([from, to]),
      appDataFileExists: async (path) => path === 'audio/rec.m4a',
    };
    const service = createExportService({
      sources: {
        loadFileMeta: async (id) => (id === 1 ? { title: 'Weekly sync.m4a', url: 'audio/rec.m4a' } : undefined),
        loadTranscript: async () => ({ segments: [{ start: 1, text: 'hello', speaker: 0 }] }),
        loadSummaryMarkdown: async () => `# Plan\n\n${ANCHOR}`,
        ...sources,
      },
      platform,
      website,
      logCompleted: (p) => events.push(p),
      logFailed: (line) => failures.push(line),
    });
    return { service, writes, copies, dialogs, events, failures };
  }

  it('a summary in Word: one filter, the proposed name, the bytes written, the event logged', async () => {
    const s = setUp('/home/u/out.docx');
    expect(await s.service.exportFile({ fileId: 1, language: 'en', options: { exportType: 'summary', format: 'docx' } })).toEqual({
      status: 'completed',
    });
    expect(s.dialogs).toEqual([{ defaultPath: 'Weekly sync_Summary_Tavro.docx', filters: [{ name: 'Microsoft Word', extensions: ['docx'] }] }]);
    expect(s.writes.map((w) => w.path)).toEqual(['/home/u/out.docx']);
    const document = strFromU8(unzipSync(s.writes[0]!.bytes)['word/document.xml']!);
    expect(document).toContain('Heading1');
    expect(document).toContain('[00:42](tavro://audio/seek?fileId=7&amp;t=42)');
    expect(s.events).toEqual([{ export_type: 'summary', export_format: 'docx' }]);
  });

  it('markdown is reported as "markdown"; a cancelled dialog writes nothing', async () => {
    const done = setUp('/tmp/a.md');
    await done.service.exportFile({ fileId: 1, language: 'zh', options: { exportType: 'summary', format: 'md' } });
    expect(done.events).toEqual([{ export_type: 'summary', export_format: 'markdown' }]);
    const cancelled = setUp(null);
    expect(await cancelled.service.exportFile({ fileId: 1, language: 'en', options: { exportType: 'summary', format: 'md' } })).toEqual({
      status: 'cancelled',
    });
    expect([cancelled.writes, cancelled.events]).toEqual([[], []]);
  });

  it('audio is copied from the data folder under its own extension', async () => {
    const s = setUp('/home/u/rec.m4a');
    await s.service.exportFile({ fileId: 1, language: 'en', options: { exportType: 'audio' } });
    expect(s.dialogs).toEqual([{ defaultPath: 'Weekly sync_Tavro.m4a', filters: [{ name: 'Audio', extensions: ['m4a'] }] }]);
    expect(s.copies).toEqual([['audio/rec.m4a', '/home/u/rec.m4a']]);
    expect(s.writes).toEqual([]);
  });

  it('audio without a place in the data folder is refused before the save dialog', async () => {
    const s = setUp('/home/u/rec.wav', { loadFileMeta: async () => ({ title: 'rec', url: 'https://example.org/rec.wav' }) });
    await expect(s.service.exportFile({ fileId: 1, language: 'en', options: { exportType: 'audio' } })).rejects.toThrow(
      'Export file meta is unavailable',
    );
    expect([s.dialogs, s.copies]).toEqual([[], []]);
  });

  it('fails without meta, transcript or summary; availability says what can go', async () => {
    const s = setUp('/x', { loadTranscript: async () => ({ segments: [{ start: 0, text: ' ' }] }), loadSummaryMarkdown: async () => ' ' });
    await expect(s.service.exportFile({ fileId: 2, language: 'en', options: { exportType: 'audio' } })).rejects.toThrow(
      'Export file meta is unavailable',
    );
    expect(s.failures).toEqual(['[export] failed fileId=2 exportType=audio format= error=Export file meta is unavailable']);
    const transcript = { exportType: 'transcript', format: 'txt', showSpeaker: true, showTimeline: true, mergeSegments: false } as const;
    await expect(s.service.exportFile({ fileId: 1, language: 'en', options: transcript })).rejects.toThrow(
      'Transcript export content is unavailable',
    );
    await expect(s.service.exportFile({ fileId: 1, language: 'en', options: { exportType: 'summary', format: 'txt' } })).rejects.toThrow(
      'Summary export content is unavailable',
    );
    expect(await s.service.loadExportAvailability(1)).toEqual({ transcript: false, summary: false, audio: true });
    expect(await s.service.loadExportAvailability(2)).toEqual({ transcript: false, summary: false, audio: false });
    expect(await setUp('/x').service.loadExportAvailability(1)).toEqual({ transcript: true, summary: true, audio: true });
  });
});
