import { expect, test, type Page } from '@playwright/test';

// The editor alone on its test page (e2e/pages), the viewer of the same text
// beside it.
test.describe.configure({ mode: 'parallel' });
const pageURL = (value: string, extra = '') =>
  `http://127.0.0.1:${process.env.TAVRO_PW_PAGES_PORT}/markdown-editor.html?value=${encodeURIComponent(value)}${extra}`;

async function open(page: Page, value: string, extra = '') {
  await page.goto(pageURL(value, extra));
  await expect(page.locator('.ProseMirror')).toBeVisible();
}

const area = (page: Page) => page.locator('[data-testid=editor] .ProseMirror');
const viewer = (page: Page) => page.getByTestId('viewer');
const emitted = (page: Page) => page.evaluate(() => (window as any).__markdown.emitted as string[]);
const lastEmitted = async (page: Page) => (await emitted(page)).at(-1);

// An edit that changes nothing: the editor emits the markdown of its document.
async function roundTrip(page: Page): Promise<string | undefined> {
  await area(page).click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('Z');
  await page.keyboard.press('Backspace');
  await expect.poll(() => emitted(page).then((e) => e.length)).toBeGreaterThan(1);
  return lastEmitted(page);
}

const cases: Array<{ name: string; source: string; selector: string; text?: string; saved: string }> = [
  { name: '"#Title" is a heading', source: '#Title', selector: 'h1', text: 'Title', saved: '# Title' },
  { name: '"> quote" is a quote', source: '> quote', selector: 'blockquote p', text: 'quote', saved: '> quote' },
  { name: '">quote" is a paragraph', source: '>quote', selector: 'p', text: '>quote', saved: '>quote' },
  { name: '"**open" stays literal', source: '**open', selector: 'p', text: '**open', saved: '**open' },
  { name: '"a * b c * d" is italic with its spaces', source: 'a * b c * d', selector: 'em', text: ' b c ', saved: 'a * b c * d' },
  { name: '"--- more" is a paragraph', source: '--- more', selector: 'p', text: '--- more', saved: '--- more' },
  { name: 'a numbered list from 3', source: '3. three\n4. four', selector: 'ol[start="3"] li', text: 'three', saved: '3. three\n4. four' },
  {
    name: 'a seek link for file 7 at 42 s is a time anchor',
    source: 'At [00:42](tavro://audio/seek?fileId=7&t=42)',
    selector: 'a[data-markdown-link][data-time-anchor][href="tavro://audio/seek?fileId=7&t=42"]',
    text: '00:42',
    saved: 'At [00:42](tavro://audio/seek?fileId=7&t=42)',
  },
  { name: 'a task item saves with "-"', source: '* [X] done', selector: 'li[data-task-item] input[type=checkbox]:checked', saved: '- [x] done' },
  { name: 'nested lists and quotes indent by 4', source: '- a\n  - b\n  > q', selector: 'li li', text: 'b', saved: '- a\n    - b\n    > q' },
  { name: 'a "javascript:" link has no target', source: '[x](javascript:alert)', selector: 'a[data-markdown-link]:not([href])', text: 'x', saved: '[x](javascript:alert)' },
];

for (const c of cases) {
  test(`markdown: ${c.name}`, async ({ page }) => {
    await open(page, c.source);
    for (const root of [area(page), viewer(page)]) {
      const element = root.locator(c.selector).first();
      await expect(element).toBeAttached();
      if (c.text !== undefined) expect(await element.evaluate((e) => e.textContent)).toBe(c.text);
    }
    expect(await roundTrip(page)).toBe(c.saved);
  });
}

test('a numbered list from 3 keeps its numbers through editing', async ({ page }) => {
  await open(page, '3. three\n4. four');
  await area(page).locator('li').nth(1).click();
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('five');
  await expect.poll(() => lastEmitted(page)).toBe('3. three\n4. four\n5. five');
});

test('Enter in an empty task item leaves the list for a paragraph', async ({ page }) => {
  await open(page, '- [ ] a');
  await area(page).locator('li').click();
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await expect(area(page).locator('li[data-task-item]')).toHaveCount(2);
  await page.keyboard.press('Enter');
  await page.keyboard.type('after');
  await expect.poll(() => lastEmitted(page)).toBe('- [ ] a\n\nafter');
  await expect(area(page).locator('li')).toHaveCount(1);
});

test('typing in an item of a list of task items makes it a task item', async ({ page }) => {
  await open(page, '- [ ] a\n- b');
  await area(page).locator('li').nth(1).click();
  await page.keyboard.press('End');
  await page.keyboard.type('c');
  await expect.poll(() => lastEmitted(page)).toBe('- [ ] a\n- [ ] bc');
});

test('Backspace beside a link removes it whole, and so does Delete', async ({ page }) => {
  await open(page, 'see [00:42](tavro://audio/seek?fileId=7&t=42)');
  await area(page).click();
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Backspace');
  await expect.poll(() => lastEmitted(page)).toBe('see');
  await page.evaluate(() => (window as any).__markdown.setValue('[a](https://example.org/) tail'));
  await expect(area(page).locator('a')).toHaveCount(1);
  await area(page).click();
  // ProseMirror takes a caret at the document's start within 200 ms of the
  // editor's focus for the browser's own reset and puts its selection back;
  // a person's Ctrl+Home comes later than that.
  await page.waitForTimeout(250);
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('Delete');
  await expect.poll(() => lastEmitted(page)).toBe('tail');
});

test('pasted HTML keeps only what the subset holds: a script and an image leave their text', async ({ page }) => {
  await open(page, 'start');
  await area(page).click();
  await page.keyboard.press('Control+End');
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData(
      'text/html',
      '<p> kept <img src="x" alt="pic" onerror="window.__pwned=1"><script>window.__pwned=1</script><b>bold</b> <table><tr><td>cell</td></tr></table></p>',
    );
    data.setData('text/plain', 'kept bold cell');
    document.querySelector('.ProseMirror')!.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  });
  await expect.poll(() => lastEmitted(page)).toMatch(/^start ?kept \*\*bold\*\*/);
  const saved = (await lastEmitted(page))!;
  expect(saved).toContain('cell');
  expect(saved).not.toMatch(/script|img|pwned|<|pic/);
  await expect(area(page).locator('img, script, table')).toHaveCount(0);
  expect(await page.evaluate(() => (window as any).__pwned)).toBeUndefined();
});

test('a click on a link navigates nowhere and is reported, in the editor and the viewer', async ({ page }) => {
  await open(page, '[00:42](tavro://audio/seek?fileId=7&t=42) [site](https://example.org/)');
  const before = page.url();
  await area(page).locator('a').first().click();
  await viewer(page).locator('a').nth(1).click();
  expect(page.url()).toBe(before);
  expect(await page.evaluate(() => (window as any).__markdown.clicks)).toEqual([
    { href: 'tavro://audio/seek?fileId=7&t=42', isSummaryTimeAnchor: true, text: '00:42' },
  ]);
  expect(await page.evaluate(() => (window as any).__markdown.viewerClicks)).toEqual([
    { href: 'https://example.org/', isSummaryTimeAnchor: false, text: 'site' },
  ]);
});

test('maxLength cuts the text and the counter reads its length', async ({ page }) => {
  await open(page, 'a'.repeat(4990), '&maxLength=5000');
  await expect(page.getByTestId('markdown-editor-counter')).toHaveText('4990/5000');
  await area(page).click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('b'.repeat(20));
  await expect.poll(() => lastEmitted(page).then((t) => t?.length)).toBe(5000);
  expect((await lastEmitted(page))!.endsWith('a' + 'b'.repeat(10))).toBe(true);
  await expect(page.getByTestId('markdown-editor-counter')).toHaveText('5000/5000');
});

test('toolbar: headings, quote, divider and task list turn blocks and back', async ({ page }) => {
  await open(page, 'one\n\ntwo');
  const button = (name: string) => page.getByRole('button', { name, exact: true });
  await area(page).locator('p').first().click();
  await button('Heading 2').click();
  await expect.poll(() => lastEmitted(page)).toBe('## one\n\ntwo');
  await expect(button('Heading 2')).toHaveAttribute('aria-pressed', 'true');
  await button('Heading 2').click();
  await expect.poll(() => lastEmitted(page)).toBe('one\n\ntwo');
  await button('Quote').click();
  await expect.poll(() => lastEmitted(page)).toBe('> one\n\ntwo');
  await button('Quote').click();
  await expect.poll(() => lastEmitted(page)).toBe('one\n\ntwo');
  await area(page).locator('p').nth(1).click();
  await button('Divider').click();
  await expect.poll(() => lastEmitted(page)).toBe('one\n\n---\n\ntwo');
  await button('Task List').click();
  await expect.poll(() => lastEmitted(page)).toBe('one\n\n---\n\n- [ ] two');
  await page.keyboard.type('!');
  await expect.poll(() => lastEmitted(page)).toMatch(/- \[ \] (two!|!two)$/);
  await button('Task List').click();
  await expect.poll(() => lastEmitted(page)).toMatch(/---\n\n(two!|!two)$/);
  await button('Numbered List').click();
  await expect.poll(() => lastEmitted(page)).toMatch(/\n1\. (two!|!two)$/);
  await button('Bulleted List').click();
  await expect.poll(() => lastEmitted(page)).toMatch(/\n- (two!|!two)$/);
});

test('the check box of a task item toggles it', async ({ page }) => {
  await open(page, '- [ ] a');
  await area(page).locator('li input[type=checkbox]').click();
  await expect.poll(() => lastEmitted(page)).toBe('- [x] a');
  await expect(viewer(page).locator('input[type=checkbox]')).toBeChecked();
  await expect(viewer(page).locator('input[type=checkbox]')).toBeDisabled();
});

test('toolbar: custom actions first with a divider after them, or after the built-in ones and before the counter', async ({ page }) => {
  const order = () =>
    page.locator('[role=toolbar] > *').evaluateAll((items) =>
      items.map((e) => e.getAttribute('title') ?? (e.classList.contains('ant-divider') ? '|' : e.textContent)),
    );
  await open(page, 'a', '&actions=start');
  expect(await order()).toEqual([
    'Insert time anchor', '|', 'Bold', 'Italic', 'Strikethrough', '|', 'Heading 1', 'Heading 2', 'Heading 3', 'Heading 4', '|',
    'Bulleted List', 'Numbered List', 'Task List', '|', 'Quote', 'Divider',
  ]);
  await open(page, 'a', '&actions=end&maxLength=10');
  expect((await order()).slice(-3)).toEqual(['Divider', 'Insert time anchor', '1/10']);
});

test('a custom action inserts a link at the caret, the caret after it; elsewhere it goes to the end', async ({ page }) => {
  await open(page, 'ab', '&actions=end');
  await area(page).locator('p').click();
  await page.keyboard.press('End');
  await page.keyboard.press('ArrowLeft');
  await page.getByRole('button', { name: 'Insert time anchor' }).click();
  await expect.poll(() => lastEmitted(page)).toBe('a[00:42](tavro://audio/seek?fileId=7&t=42)b');
  await expect(area(page).locator('a[data-time-anchor]')).toHaveText('00:42');
  await page.keyboard.type('X');
  await expect.poll(() => lastEmitted(page)).toBe('a[00:42](tavro://audio/seek?fileId=7&t=42)Xb');
  // Backspace takes the X, then the link whole (past the caret's zero-width space).
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await expect.poll(() => lastEmitted(page)).toBe('ab');
  // The caret leaves the editor: the link goes to the end of the document.
  await viewer(page).click();
  await page.getByRole('button', { name: 'Insert time anchor' }).click();
  await expect.poll(() => lastEmitted(page)).toBe('ab[00:42](tavro://audio/seek?fileId=7&t=42)');
});
