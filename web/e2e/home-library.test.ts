import { expect, test, type Page } from '@playwright/test';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fakeCalls } from './fake-native';
import { LibraryWorld, type FileRow } from './library-world';
import { screenPath } from './screens';
import { chooseMenuItem, clickInPopup } from './popups';

let world: LibraryWorld;
test.beforeEach(async () => {
  world = new LibraryWorld();
  await world.serve();
});
test.afterEach(() => world.close());

const cardIds = (page: Page) => page.getByTestId('file-card').evaluateAll((cards) => cards.map((c) => Number((c as HTMLElement).dataset.fileId)));

async function seeded(page: Page, files: FileRow[], language?: 'zh' | 'en') {
  await world.open(page, { automation: true });
  for (const f of files) world.insertFile(f);
  if (language) await page.evaluate((l) => localStorage.setItem('tavro.interfaceLanguage.setting.v1', JSON.stringify(l)), language);
  await page.reload();
  await expect(page.getByTestId('file-card')).toHaveCount(files.length);
}

test('screenshots of the library in English and Chinese', async ({ page }) => {
  await page.setViewportSize({ width: 1200, height: 760 });
  await world.open(page);
  world.insertFile({ id: 1, title: 'Weekly sync', duration: 1865, size: 5_000_000 });
  world.insertFile({ id: 2, title: 'Interview with the design team', duration: 4210, favorite: 1, originType: 1 });
  world.insertFile({ id: 3, title: 'Lecture notes', duration: 59 });
  world.insertTranscript(1, [{ id: 's1', start: 0, end: 4, text: 'Good morning everyone, let us start with the budget review.', speaker: 0, speakerName: 'Speaker 1' }]);
  for (const lang of ['en', 'zh']) {
    await page.evaluate((l) => localStorage.setItem('tavro.interfaceLanguage.setting.v1', JSON.stringify(l)), lang);
    await page.reload();
    await expect(page.getByTestId('file-card')).toHaveCount(3);
    await expect(page.locator('.detail-placeholder')).toBeVisible();
    await page.screenshot({ path: screenPath(`home-${lang}.png`) });
  }
  await expect(page.getByTestId('product-name')).toHaveAttribute('alt', '澄音随记');
  await expect(page.locator('[data-testid="file-card"][data-file-id="1"]')).toContainText('31分5秒');
  await expect(page.locator('[data-testid="file-card"][data-file-id="3"]')).toContainText('未转写');
});

test('size sort ties by newest creation then higher id, and the active entry is disabled', async ({ page }) => {
  await seeded(page, [
    { id: 1, title: 'a', size: 100, createTime: 1000 },
    { id: 2, title: 'b', size: 100, createTime: 3000 },
    { id: 3, title: 'c', size: 100, createTime: 3000 },
    { id: 4, title: 'd', size: 50, createTime: 2000 },
  ]);
  expect(await cardIds(page)).toEqual([3, 2, 4, 1]);
  await page.locator('[data-control="sort-menu"]').click();
  await expect(page.getByRole('menuitem', { name: 'Newest First' })).toHaveAttribute('aria-disabled', 'true');
  await chooseMenuItem(page, 'Smallest First');
  await expect.poll(() => cardIds(page)).toEqual([4, 3, 2, 1]);
  expect(await page.evaluate(() => JSON.parse(localStorage.getItem('tavro.file-list.preference.v1')!))).toEqual({ sortOption: { field: 'size', order: 'ASC' } });
  await page.locator('[data-control="sort-menu"]').click();
  await expect(page.getByRole('menuitem', { name: 'Smallest First' })).toHaveAttribute('aria-disabled', 'true');
});

test('favourites with none read "No favorites yet" even with a keyword; a keyword without a match "No results found"', async ({ page }) => {
  await seeded(page, [{ id: 1, title: 'Weekly sync' }, { id: 2, title: 'Budget' }]);
  const box = page.getByTestId('search-box');
  await box.fill('zzz');
  await expect(page.getByTestId('library-empty')).toHaveAttribute('data-state', 'noResults');
  await expect(page.getByText('No results found')).toBeVisible();
  await expect(page.getByText('Please try other keywords or check the spelling')).toBeVisible();
  // No match: no result card is drawn, and the list holds no card at all.
  await expect(page.getByTestId('search-card')).toHaveCount(0);
  await expect(page.getByTestId('file-card')).toHaveCount(0);
  await page.getByRole('tab', { name: 'Favorites' }).click();
  await expect(page.getByText('No favorites yet')).toBeVisible();
  await expect(page.getByText('Record something, then add it to Favorites.')).toBeVisible();
  await page.getByRole('tab', { name: 'All' }).click();
  await box.fill('weekly');
  // A match: its result card with the keyword marked.
  await expect(page.getByTestId('search-card')).toHaveCount(1);
  await expect(page.getByTestId('search-card').locator('mark')).toHaveText('Weekly');
  await expect(page.getByTestId('file-card')).toHaveCount(0);
  // A keyword that matches nothing any more: the ordinary layout, no result card.
  await box.fill('weeklyzzz');
  await expect(page.getByTestId('library-empty')).toHaveAttribute('data-state', 'noResults');
  await expect(page.getByTestId('search-card')).toHaveCount(0);
  await box.fill('');
  await expect(page.getByTestId('file-card')).toHaveCount(2);
  await expect(page.getByTestId('search-card')).toHaveCount(0);
});

test('a keyword deep in a transcript marks it in the column\u2019s result card; one only in a summary opens the summary tab', async ({ page }) => {
  await seeded(page, [{ id: 1, title: 'Weekly sync' }, { id: 2, title: 'Budget' }]);
  const filler = 'We went over the notes from last time and nothing new came up. '.repeat(4);
  world.insertTranscript(1, [
    { id: 's1', start: 0, end: 20, text: filler, speaker: 0, speakerName: 'Speaker 1' },
    { id: 's2', start: 20, end: 30, text: 'Then the harbour permit was approved.', speaker: 0, speakerName: 'Speaker 1' },
  ]);
  world.insertSummary(2, `# Minutes\n\n${filler}\n\n- The lighthouse repairs move to May.`, world.templates()[0]!.id);
  await page.reload();
  const box = page.getByTestId('search-box');
  await box.fill('harbour');
  const card = page.getByTestId('search-card');
  await expect(card).toHaveCount(1);
  await expect(card.locator('[data-source=transcript] mark')).toHaveText('harbour');
  await expect(card.locator('[data-source=transcript]')).toHaveText(/\.\.\.me up\. Then the harbour permit was approved\.$/);
  await box.fill('lighthouse');
  await expect(card.locator('[data-source=summary] mark')).toHaveText('lighthouse');
  await card.click();
  await expect.poll(() => new URL(page.url()).hash).toBe('#/home/detail/2');
  await expect(page.getByRole('tab', { name: 'AI Summary' })).toHaveAttribute('aria-selected', 'true');
});

test('the star toggles the favourite without opening the card; the Favorites tab lists it', async ({ page }) => {
  await seeded(page, [{ id: 1, title: 'Weekly sync' }, { id: 2, title: 'Budget' }]);
  await page.locator('[data-file-id="2"] [data-control="favorite"]').click();
  await expect(page.locator('[data-file-id="2"] [data-control="favorite"]')).toHaveAttribute('aria-pressed', 'true');
  expect(new URL(page.url()).hash).toBe('#/home/detail');
  await page.getByRole('tab', { name: 'Favorites' }).click();
  await expect.poll(() => cardIds(page)).toEqual([2]);
});

test('two phone files arriving together open the one with the higher id', async ({ page }) => {
  await seeded(page, [{ id: 1, title: 'Old one' }]);
  await page.evaluate(async () => {
    const port = (window as any).__tavroAutomation.ports.fileCommandPort;
    const file = (name: string) => ({ fileName: name, url: `audio/${name}`, size: 10, duration: 3, createdAt: 5, receivedAt: 5 });
    await Promise.all([port.createMobileTransferredFile(file('a.m4a')), port.createMobileTransferredFile(file('b.m4a'))]);
  });
  await expect.poll(() => new URL(page.url()).hash).toBe('#/home/detail/3');
  await expect(page.locator('[data-testid="file-card"][data-file-id="3"]')).toHaveClass(/library-card-selected/);
});

test('rename sends the typed title; delete asks, then "Continue Delete" removes the file', async ({ page }) => {
  await seeded(page, [{ id: 1, title: 'Weekly sync' }, { id: 2, title: 'Budget' }]);
  await page.locator('[data-file-id="1"] [data-control="card-more"]').click();
  await chooseMenuItem(page, 'Rename');
  await expect(page.getByTestId('rename-input')).toHaveValue('Weekly sync');
  await page.getByTestId('rename-input').fill('  Team sync  ');
  await page.getByRole('button', { name: 'OK' }).click();
  await expect(page.locator('[data-file-id="1"] .library-card-title')).toHaveText('Team sync');
  expect(new URL(page.url()).hash).toBe('#/home/detail');

  await page.locator('[data-file-id="2"] [data-control="card-more"]').click();
  await chooseMenuItem(page, 'Delete');
  await expect(page.getByText('Are you sure you want to delete this recording? This action cannot be undone.')).toBeVisible();
  await page.getByRole('button', { name: 'Continue Delete' }).click();
  await expect.poll(() => cardIds(page)).toEqual([1]);
  expect(world.db.db.prepare('SELECT id FROM files').all()).toEqual([{ id: 1 }]);
});

test('the settings button opens the settings window on its first page', async ({ page }) => {
  await seeded(page, [{ id: 1, title: 'Weekly sync' }]);
  await page.locator('[data-control="open-settings"]').click();
  await expect
    .poll(async () => (await fakeCalls(page)).filter((c) => c.command === 'open_window').map((c) => c.args.config.url))
    .toEqual(['index.html#/setting']);
});

test('a page drag of files shows the overlay, which leaves 800 ms after the last move', async ({ page }) => {
  await page.clock.install();
  await seeded(page, [{ id: 1, title: 'Weekly sync' }]);
  // From here on, time moves only when the test moves it.
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File(['x'], 'a.wav', { type: 'audio/wav' }));
    window.dispatchEvent(new DragEvent('dragenter', { dataTransfer: data, bubbles: true }));
  });
  await expect(page.getByTestId('drop-overlay')).toBeVisible();
  await expect(page.getByText('Drag your files here to import.')).toBeVisible();
  await page.clock.runFor(799);
  await expect(page.getByTestId('drop-overlay')).toBeVisible();
  await page.clock.runFor(2);
  await expect(page.getByTestId('drop-overlay')).toHaveCount(0);
  // The window's own drag events: enter shows it, leave hides it.
  await page.evaluate(() => (window as any).__fakeEmit('desktop-file-drag-drop', { kind: 'enter', paths: [] }));
  await expect(page.getByTestId('drop-overlay')).toBeVisible();
  await page.evaluate(() => (window as any).__fakeEmit('desktop-file-drag-drop', { kind: 'leave', paths: [] }));
  await expect(page.getByTestId('drop-overlay')).toHaveCount(0);
});

// The page's timeline and the first moment a card or the empty state is in
// the document, kept by an observer that runs before the page's scripts.
const watchLibraryShown = (page: Page) =>
  page.addInitScript(() => {
    const seen = () => {
      if ((window as any).__libraryShownAt === undefined && document.querySelector('[data-testid="file-card"], [data-testid="library-empty"]'))
        (window as any).__libraryShownAt = performance.now();
    };
    new MutationObserver(seen).observe(document, { childList: true, subtree: true });
  });
const paintMarks = (page: Page) =>
  page.evaluate(() => ({
    marks: performance.getEntriesByName('tavro:library-painted').map((m) => m.startTime),
    shownAt: (window as any).__libraryShownAt as number | undefined,
  }));

for (const [what, files] of [
  ['its cards', [{ id: 1, title: 'Weekly sync' }, { id: 2, title: 'Budget' }]],
  ['its empty state', []],
] as const) {
  test(`the library's first paint is marked once, after ${what} came into the page`, async ({ page }) => {
    await watchLibraryShown(page);
    await world.open(page);
    for (const f of files) world.insertFile(f);
    await page.reload();
    await expect(page.locator(files.length ? '[data-testid="file-card"]' : '[data-testid="library-empty"]')).toHaveCount(files.length || 1);
    await expect.poll(async () => (await paintMarks(page)).marks.length).toBe(1);
    // Opening a card and coming back redraws the list without a second mark.
    if (files.length) {
      await page.getByTestId('file-card').first().click();
      await page.goBack();
    }
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const { marks, shownAt } = await paintMarks(page);
    expect(marks).toHaveLength(1);
    expect(shownAt).toBeDefined();
    expect(marks[0]).toBeGreaterThan(shownAt!);
  });
}

test.describe('imports dropped on the window', () => {
  const SETTINGS_KEY = 'tavro.transcription.settings.v1';
  // The window's drop hands over paths; the import reads them, as the
  // shell's file service would, from this machine's disk.
  async function droppingPage(page: Page, storage: Record<string, unknown> = {}, replies: Record<string, unknown> = {}) {
    const disk = world.disk();
    await world.open(page, { automation: true, disk, replies });
    await page.evaluate((entries) => {
      for (const [key, value] of entries) localStorage.setItem(key, JSON.stringify(value));
    }, Object.entries(storage));
    await page.reload();
    await page.locator('[data-page="home"]').waitFor();
    return disk.dataDir;
  }
  const drop = (page: Page, paths: string[]) =>
    page.evaluate((p) => (window as any).__fakeEmit('desktop-file-drag-drop', { kind: 'drop', paths: p, position: { x: 100, y: 200 } }), paths);
  const titles = () => (world.db.db.prepare('SELECT title FROM files ORDER BY id').all() as { title: string }[]).map((r) => r.title);

  test('imports the fixtures it can, toasting the outcome and opening the last one', async ({ page }) => {
    world.tone('weekly sync.wav', 3);
    world.mp3('talk.mp3', 2);
    writeFileSync(world.path('notes.txt'), 'not audio');
    const dataDir = await droppingPage(page);
    const cases = [
      { paths: ['weekly sync.wav'], toast: 'File import successful', titles: ['weekly sync'] },
      { paths: ['talk.mp3', 'notes.txt'], toast: 'Some files imported', titles: ['weekly sync', 'talk'] },
      { paths: ['notes.txt'], toast: 'Only MP3, WAV, M4A, AAC, MP4, and MOV files are supported', titles: ['weekly sync', 'talk'] },
    ];
    for (const c of cases) {
      // A plain path and a file URL are both taken.
      await drop(page, c.paths.map((name, i) => (i % 2 ? world.path(name) : 'file://' + encodeURI(world.path(name)))));
      await expect(page.getByText(c.toast)).toBeVisible();
      await expect.poll(titles).toEqual(c.titles);
      await expect(page.getByTestId('file-card')).toHaveCount(c.titles.length);
      await expect(page.getByText(c.toast)).toHaveCount(0, { timeout: 10_000 });
    }
    const rows = world.db.db.prepare('SELECT id, title, originType, duration, size, url FROM files ORDER BY id').all() as {
      id: number; title: string; originType: number; duration: number; size: number; url: string;
    }[];
    expect(rows.map((r) => [r.originType, Math.round(r.duration)])).toEqual([[1, 3], [1, 2]]);
    // The last created file is open; the copies are byte for byte the fixtures.
    expect(new URL(page.url()).hash).toBe(`#/home/detail/${rows[1]!.id}`);
    const stored = readdirSync(join(dataDir, 'audio')).sort();
    expect(stored).toHaveLength(2);
    const wav = stored.find((n) => n.endsWith('.wav'))!;
    expect(readFileSync(join(dataDir, 'audio', wav))).toEqual(readFileSync(world.path('weekly sync.wav')));
    expect(rows[0]!.size).toBe(statSync(world.path('weekly sync.wav')).size);
  });

  test('asks for the settings first when told to: "Start Transcription" stays disabled on-device without a model, and closing imports nothing', async ({ page }) => {
    world.tone('interview.wav', 75);
    await droppingPage(page, { [SETTINGS_KEY]: { askTranscriptionSettingsOnImport: true, defaultMode: 'local' } });
    await drop(page, [world.path('interview.wav')]);
    const dialog = page.getByTestId('import-settings-dialog');
    await expect(page.getByRole('dialog', { name: 'Import Settings' })).toBeVisible();
    await expect(page.getByTestId('import-settings-file')).toContainText('interview');
    await expect(page.getByTestId('import-settings-file')).toContainText(/\d+\.\d MB · 1 min 15 sec/);
    await expect(dialog.locator('[data-field="model"]')).toContainText('On-device Download a transcription model first');
    await expect(page.getByTestId('import-settings-missing')).toContainText('Download a transcription model first');
    const start = page.getByRole('button', { name: 'Start Transcription' });
    await expect(start).toBeDisabled();
    // The language can be chosen; the button stays disabled.
    await dialog.locator('[data-field="language"] .ant-select').click();
    await clickInPopup(page.getByTitle('Japanese'));
    await expect(dialog.locator('[data-field="language"]')).toContainText('Japanese');
    await expect(start).toBeDisabled();
    await page.getByRole('button', { name: 'AI Models' }).click();
    await expect
      .poll(async () => (await fakeCalls(page)).filter((c) => c.command === 'open_window').map((c) => c.args.config.url))
      .toEqual(['index.html#/setting/aimodel']);
    await page.getByRole('dialog', { name: 'Import Settings' }).getByRole('button', { name: 'Close' }).click();
    await expect(page.getByTestId('import-settings-dialog')).toHaveCount(0);
    expect(titles()).toEqual([]);
    await expect(page.getByText('File transfer failed')).toHaveCount(0);
  });

  test('with a model and automatic summaries, the chosen model, language and template go with the import', async ({ page }) => {
    world.tone('a.wav', 2);
    world.tone('b.wav', 2);
    await droppingPage(
      page,
      {
        [SETTINGS_KEY]: { askTranscriptionSettingsOnImport: true, defaultMode: 'local', defaultModel: 'nope' },
        'summary:settings': { autoSummaryEnabled: true, aiTitleEnabled: true },
      },
      { get_transcription_model_file_state: { downloaded: true, absoluteWhisperModelPath: '/data/models/m.bin', completedAt: 5 } },
    );
    const template = world.templates()[1]!;
    await drop(page, [world.path('a.wav'), world.path('b.wav')]);
    const dialog = page.getByTestId('import-settings-dialog');
    await expect(page.getByTestId('import-settings-file')).toContainText('Batch Import');
    await expect(page.getByTestId('import-settings-file')).toContainText('2 files');
    // A stored model that is not downloaded gives the first downloaded one.
    await expect(dialog.locator('[data-field="model"]')).toContainText('On-device');
    await expect(page.getByTestId('import-settings-missing')).toHaveCount(0);
    // The default template comes chosen.
    await expect(dialog.locator('[data-field="template"]')).toContainText('Meeting Minutes');
    await dialog.locator('[data-field="template"] .ant-select').click();
    const label = await page.locator('.ant-select-item-option').nth(1).textContent();
    expect(label).not.toBe('Meeting Minutes');
    await clickInPopup(page.locator('.ant-select-item-option').nth(1));
    await expect(dialog.locator('[data-field="template"]')).toContainText(label!);
    await dialog.locator('[data-field="language"] .ant-select').click();
    await page.keyboard.type('Fren');
    await clickInPopup(page.getByTitle('French'));
    await page.getByRole('button', { name: 'Start Transcription' }).click();
    await expect(page.getByText('File import successful')).toBeVisible();
    await expect.poll(titles).toEqual(['a', 'b']);
    const tasks = world.db.db.prepare('SELECT fileId, paramsJson FROM transcription_tasks ORDER BY fileId').all() as { fileId: number; paramsJson: string }[];
    expect(tasks).toHaveLength(2);
    const params = JSON.parse(tasks[0]!.paramsJson);
    expect(params).toMatchObject({ mode: 'local', languageMode: 'manual', language: 'fr' });
    expect(params.model).not.toBe('');
    expect(params.model).not.toBe('nope');
    const saved = world.db.db.prepare('SELECT fileId, templateId, mode, aiTitleEnabled FROM summary_file_params ORDER BY fileId').all();
    expect(saved).toEqual(tasks.map((t) => ({ fileId: t.fileId, templateId: template.id, mode: 'cloud', aiTitleEnabled: 1 })));
  });
});

test('while the sample is unopened only its card reacts in the column', async ({ page }) => {
  // A first start adds the sample; a recording made since stands beside it.
  await world.open(page, { automation: true, disk: world.disk() }, '/home/detail', true);
  await expect(page.getByTestId('file-card')).toHaveCount(1);
  const sampleId = (await cardIds(page))[0]!;
  world.insertFile({ id: sampleId + 1, title: 'Weekly sync', createTime: 1 });
  await page.reload();
  await expect(page.getByTestId('file-card')).toHaveCount(2);
  await expect(page.getByTestId('guide-blocking-layer')).toBeVisible();
  const other = `[data-testid="file-card"][data-file-id="${sampleId + 1}"]`;
  const sample = `[data-testid="file-card"][data-file-id="${sampleId}"]`;
  const targets = [
    '[data-control="open-settings"]',
    '.library-tab:not(.library-tab-active)',
    '[data-control="sort-menu"]',
    '[data-testid="search-box"]',
    other,
    `${other} [data-control="favorite"]`,
    `${other} [data-control="card-more"]`,
    '[data-control="record"]',
    '[data-control="add-menu"]',
    // Even the sample's own star and menu only open it.
    `${sample} [data-control="favorite"]`,
  ];
  const before = (await fakeCalls(page)).length;
  for (const target of targets.slice(0, -1)) {
    const box = (await page.locator(target).first().boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  }
  await page.waitForTimeout(300);
  expect(new URL(page.url()).hash).toBe('#/home/detail');
  await expect(page.locator('.ant-dropdown:not(.ant-dropdown-hidden)')).toHaveCount(0);
  await expect(page.getByTestId('search-box')).not.toBeFocused();
  await expect(page.locator('.library-tab-active')).toHaveText('All');
  await expect(page.locator(`${other} [data-control="favorite"]`)).toHaveAttribute('aria-pressed', 'false');
  expect((await fakeCalls(page)).slice(before).filter((c) => c.command !== 'plugin:log|log').map((c) => c.command)).toEqual([]);

  const star = (await page.locator(targets.at(-1)!).boundingBox())!;
  await page.mouse.click(star.x + star.width / 2, star.y + star.height / 2);
  await expect.poll(() => new URL(page.url()).hash).toBe(`#/home/detail/${sampleId}`);
  await expect(page.locator(`${sample} [data-control="favorite"]`)).toHaveAttribute('aria-pressed', 'false');
  await expect(page.getByTestId('guide-blocking-layer')).toHaveCount(0);
  // Opened once, the column is the user's again.
  await page.locator(other).click();
  await expect.poll(() => new URL(page.url()).hash).toBe(`#/home/detail/${sampleId + 1}`);
});

test('a long library draws only the cards near the view; scrolling reaches the last, and a tab switch comes back to the card in view', async ({ page }) => {
  await world.open(page, { automation: true });
  for (let id = 1; id <= 400; id++) world.insertFile({ id, title: `Meeting ${id}`, favorite: id === 400 ? 1 : 0 });
  await page.reload();
  const list = page.getByTestId('library-list');
  await expect(page.locator('[data-testid="file-card"][data-file-id="400"]')).toBeVisible({ timeout: 15_000 });
  const drawn = await page.getByTestId('file-card').count();
  expect(drawn).toBeGreaterThan(3);
  expect(drawn).toBeLessThan(60);
  // The list is as tall as all its cards would make it.
  const { scrollHeight, cardHeight } = await list.evaluate((el) => ({
    scrollHeight: el.scrollHeight,
    cardHeight: el.querySelector('.library-row')!.getBoundingClientRect().height,
  }));
  expect(Math.abs(scrollHeight - 400 * cardHeight)).toBeLessThan(cardHeight * 2);

  await list.evaluate((el) => (el.scrollTop = el.scrollHeight));
  await expect(page.locator('[data-testid="file-card"][data-file-id="1"]')).toBeVisible();
  expect(await page.getByTestId('file-card').count()).toBeLessThan(60);

  // Somewhere in the middle: the card at the top of the view, and where.
  await list.evaluate((el) => (el.scrollTop = el.scrollHeight / 2 + 37));
  await page.waitForTimeout(300);
  const inView = () =>
    list.evaluate((el) => {
      const top = el.getBoundingClientRect().top;
      const card = [...el.querySelectorAll<HTMLElement>('[data-testid="file-card"]')].find((c) => c.getBoundingClientRect().bottom > top)!;
      return { id: card.dataset.fileId, offset: Math.round(card.getBoundingClientRect().top - top) };
    });
  const before = await inView();
  expect(Number(before.id)).toBeGreaterThan(150);
  expect(Number(before.id)).toBeLessThan(250);
  await page.getByRole('tab', { name: 'Favorites' }).click();
  await expect.poll(() => cardIds(page)).toEqual([400]);
  await page.getByRole('tab', { name: 'All' }).click();
  await expect.poll(inView).toEqual(before);
});
