// A main-page over a real SQLite file and recordings served from this
// process: WAV fixtures made with sox, MP3 ones with ffmpeg and speech
// with espeak-ng at test time, answered with byte ranges as the program's
// asset scheme answers them.
import type { Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { createReadStream, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BetterSqlitePort } from '../src/db/testing/better-sqlite-port';
import { installFakeNative, installSqliteBinding, type FakeNativeOptions } from './fake-native';

export interface FileRow {
  id: number;
  title: string;
  originType?: number;
  favorite?: number;
  size?: number;
  url?: string;
  duration?: number;
  isGuidePreset?: number;
  createTime?: number;
}

export interface SegmentRow {
  id: string;
  start: number;
  end: number;
  text: string;
  speaker: number;
  speakerName: string;
}

export class LibraryWorld {
  readonly dir = mkdtempSync(join(tmpdir(), 'tavro-library-'));
  readonly db = new BetterSqlitePort(join(this.dir, 'tavro.db'));
  private server: Server | undefined;
  private base = '';
  missing = new Set<string>();
  // Selects that wait until the test lets them through (holdSelects).
  private held: { match: (query: string) => boolean; released: Promise<void> } | undefined;

  async serve(): Promise<string> {
    this.server = createServer((req, res) => {
      const name = decodeURIComponent((req.url ?? '/').slice(1));
      const path = join(this.dir, name);
      let size: number;
      try {
        if (this.missing.has(name)) throw new Error('gone');
        size = statSync(path).size;
      } catch {
        res.writeHead(404).end();
        return;
      }
      const type = name.endsWith('.mp3') ? 'audio/mpeg' : 'audio/wav';
      const range = /bytes=(\d*)-(\d*)/.exec(req.headers.range ?? '');
      if (range) {
        const start = range[1] ? Number(range[1]) : 0;
        const end = range[2] ? Math.min(Number(range[2]), size - 1) : size - 1;
        res.writeHead(206, { 'Content-Type': type, 'Accept-Ranges': 'bytes', 'Content-Range': `bytes ${start}-${end}/${size}`, 'Content-Length': end - start + 1 });
        createReadStream(path, { start, end }).pipe(res);
      } else {
        res.writeHead(200, { 'Content-Type': type, 'Accept-Ranges': 'bytes', 'Content-Length': size });
        createReadStream(path).pipe(res);
      }
    });
    await new Promise<void>((r) => this.server!.listen(0, '127.0.0.1', r));
    this.base = `http://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
    return this.base;
  }

  /** A tone of the given seconds, as a WAV file the server answers. */
  tone(name: string, seconds: number): string {
    execFileSync('sox', ['-n', '-r', '16000', '-c', '1', '-b', '16', join(this.dir, name), 'synth', String(seconds), 'sine', '440', 'vol', '0.3']);
    return `${this.base}/${encodeURIComponent(name)}`;
  }

  /** A tone of the given seconds encoded as MP3 by ffmpeg. */
  mp3(name: string, seconds: number): string {
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `sine=frequency=330:duration=${seconds}:sample_rate=44100`, '-b:a', '64k', join(this.dir, name)]);
    return `${this.base}/${encodeURIComponent(name)}`;
  }

  /** The words spoken by espeak-ng, as a WAV file. */
  speech(name: string, words: string): string {
    execFileSync('espeak-ng', ['-v', 'en', '-s', '160', '-w', join(this.dir, name), words]);
    return `${this.base}/${encodeURIComponent(name)}`;
  }

  /** A data folder on this machine's disk for the fake's file service
   *  (imports copy into it, the sample is written there). */
  disk(): { dataDir: string } {
    const dataDir = join(this.dir, 'data');
    mkdirSync(dataDir, { recursive: true });
    return { dataDir };
  }

  /** The file's path on this machine (for a drop, which hands over paths). */
  path(name: string): string {
    return join(this.dir, name);
  }

  /** Opens main-page once, so that its migrations build the schema. A
   *  first start adds the guide's sample unless told it has done so. */
  async open(page: Page, options: FakeNativeOptions = {}, hash = '/home/detail', withSample = false) {
    if (!withSample)
      await page.addInitScript(() => {
        if (!localStorage.getItem('tavro.guide-preset.v1')) localStorage.setItem('tavro.guide-preset.v1', JSON.stringify({ hasGeneratedPresetFile: true }));
      });
    await installSqliteBinding(page, {
      execute: (query, values) => this.db.execute(query, values as never[]),
      select: async (query, values) => {
        if (this.held?.match(query)) await this.held.released;
        return this.db.select(query, values as never[]);
      },
    });
    await installFakeNative(page, { ...options, sqlite: true });
    await page.goto('/#' + hash);
    await page.locator('[data-page="home"]').waitFor();
  }

  /** Holds the page's selects that match until the function answered is
   *  called. */
  holdSelects(match: (query: string) => boolean): () => void {
    let release = () => {};
    this.held = { match, released: new Promise<void>((r) => (release = r)) };
    return () => {
      this.held = undefined;
      release();
    };
  }

  insertFile(f: FileRow) {
    this.db.db
      .prepare(
        'INSERT INTO files (id, title, titleModifiedByUser, originType, favorite, size, url, duration, isGuidePreset, createTime, updateTime) VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?)',
      )
      .run(f.id, f.title, f.originType ?? 0, f.favorite ?? 0, f.size ?? 1000, f.url ?? '', f.duration ?? 60, f.isGuidePreset ?? 0, f.createTime ?? 1_700_000_000_000 + f.id, f.createTime ?? 1_700_000_000_000 + f.id);
  }

  insertTranscript(fileId: number, segments: SegmentRow[], aliases: Record<string, string> = {}) {
    const text = segments.map((s) => s.text).join(' ');
    this.db.db
      .prepare(
        'INSERT INTO transcription_results (fileId, taskId, mode, language, model, segmentsJson, speakerAliasesJson, preview, charCount, segmentCount, resultVersion, generatedAt, updatedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1, 1)',
      )
      .run(fileId, `tr-${fileId}`, 'local', 'en', 'ggml-small', JSON.stringify(segments), JSON.stringify(aliases), text.slice(0, 120), text.replace(/\s+/g, '').length, segments.length);
  }

  insertTask(fileId: number, task: { id: string; status: string; mode?: string; errorCode?: string }) {
    this.db.db
      .prepare(
        'INSERT INTO transcription_tasks (id, fileId, mode, triggerSource, status, paramsJson, audioDurationMinutes, progress, errorCode, createdAt, updatedAt) VALUES (?, ?, ?, ?, ?, ?, 1, 0, ?, ?, ?)',
      )
      .run(task.id, fileId, task.mode ?? 'local', 'manualRetranscribe', task.status, JSON.stringify({ mode: task.mode ?? 'local', languageMode: 'manual', language: 'en', model: 'ggml-small' }), task.errorCode ?? null, Date.now(), Date.now());
  }

  insertSummary(fileId: number, text: string, templateId: number) {
    this.db.db
      .prepare(
        'INSERT INTO summary_results (fileId, taskId, templateId, mode, promptTitle, promptSource, transcriptResultVersion, summaryText, preview, charCount, resultVersion, generatedAt, updatedAt) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, 1, 1, 1)',
      )
      .run(fileId, `sum-${fileId}`, templateId, 'cloud', 'Meeting Minutes', 'selected', text, text.slice(0, 120), text.length);
  }

  /** The summary templates the migrations put in, in their order. */
  templates(): { id: number; builtinKey: string }[] {
    return this.db.db.prepare('SELECT id, builtinKey FROM summary_prompt_templates ORDER BY sort').all() as { id: number; builtinKey: string }[];
  }

  close() {
    this.server?.close();
    this.db.close();
    rmSync(this.dir, { recursive: true, force: true });
  }
}
