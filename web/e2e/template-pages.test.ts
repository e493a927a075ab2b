import { expect, test, type BrowserContext, type Page } from '@playwright/test';
import { tempDatabase, type TempDatabase } from '../src/db/testing/temp-database';
import { fakeCalls } from './fake-native';
import { openWindows, type Windows } from './setting-windows';

// The template pages in the settings window over main-page's own summary
// service, which keeps the templates in a real SQLite file.

let db: TempDatabase;
test.beforeEach(() => {
  db = tempDatabase();
});
// The windows go first: their start-up may still be writing.
test.afterEach(async ({ context }) => {
  await context.close();
  db.remove();
});

const BUILTINS = ['Meeting Minutes', 'Lecture', 'Podcast Show Note', 'Interview', 'Class Note'];

const toast = (page: Page, text: string) => page.locator('.ant-message-notice').filter({ hasText: text });
const rowTitles = (page: Page) => page.locator('[data-section="templates"] .tv-template-row:not(.lifted) .tv-template-title > span:nth-child(2)').allTextContents();
const storedOrder = () =>
  (db.port.db.prepare('SELECT id FROM summary_prompt_templates WHERE isDeleted = 0 ORDER BY sort, id').all() as Array<{ id: number }>).map((r) => r.id);
const storedRow = (id: number) =>
  db.port.db.prepare('SELECT title, content, icon, color, isDeleted FROM summary_prompt_templates WHERE id = ?').get(id) as Record<string, unknown>;
const storedDefault = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem('summary:settings')!).defaultTemplateId);
const reorderWrites = async (main: Page) =>
  (await fakeCalls(main)).filter((c) => c.command === 'plugin:sql|execute' && String(c.args.query).startsWith('UPDATE summary_prompt_templates SET sort = CASE')).length;

const templatePages = (context: BrowserContext, route: string): Promise<Windows> => openWindows(context, route, { main: { database: db.port } });

async function dragHandle(page: Page, fromId: number, toRowIndex: number) {
  const handle = page.getByTestId(`template-handle-${fromId}`);
  const from = (await handle.boundingBox())!;
  const rows = page.locator('[data-section="templates"] .tv-template-row:not(.lifted)');
  const target = (await rows.nth(toRowIndex).boundingBox())!;
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2, target.y + target.height * 0.3, { steps: 8 });
  await page.mouse.up();
}

test('pointer drags reorder the stored templates; the first becomes the default', async ({ context }) => {
  const { main, setting } = await templatePages(context, '/setting/callword');
  await expect.poll(() => rowTitles(setting)).toEqual(BUILTINS);
  await expect(setting.getByTestId('template-row-1')).toContainText('Default');
  await expect(setting.getByTestId('template-hint')).toHaveText('The default template will be used for summaries without a selected template.');
  await dragHandle(setting, 1, 2);
  await expect.poll(() => rowTitles(setting)).toEqual(['Lecture', 'Podcast Show Note', 'Meeting Minutes', 'Interview', 'Class Note']);
  await expect.poll(storedOrder).toEqual([2, 3, 1, 4, 5]);
  await expect(setting.getByTestId('template-row-2')).toContainText('Default');
  expect(await storedDefault(setting)).toBe(2);
  expect(await reorderWrites(main)).toBe(1);
  // A press and release in place sends nothing.
  await dragHandle(setting, 4, 3);
  await expect.poll(() => rowTitles(setting)).toEqual(['Lecture', 'Podcast Show Note', 'Meeting Minutes', 'Interview', 'Class Note']);
  expect(await reorderWrites(main)).toBe(1);
});

test('"Restore Defaults" asks first, then leaves only the built-ins, reloaded', async ({ context }) => {
  const { main, setting } = await templatePages(context, '/setting/callword');
  await expect.poll(() => rowTitles(setting)).toEqual(BUILTINS);
  // A template of the user's made in main-page: the list follows it.
  await main.evaluate(() =>
    (window as any).__tavroAutomation.ports.summaryCommandPort.createCustomSummaryTemplate({
      title: 'Stand-up', content: '## Notes', icon: 'bell.fill', color: 'orange', effectiveInterfaceLanguage: 'en',
    }),
  );
  await expect.poll(() => rowTitles(setting)).toEqual(['Stand-up', ...BUILTINS]);
  await setting.getByTestId('templates-restore').click();
  const confirm = setting.locator('.ant-modal-confirm');
  await expect(confirm).toContainText('Restore Default Templates');
  await expect(confirm).toContainText('Only built-in templates will remain after restoration.');
  expect(storedOrder()).toHaveLength(6);
  await confirm.getByRole('button', { name: 'Restore Defaults' }).click();
  await expect.poll(() => rowTitles(setting)).toEqual(BUILTINS);
  expect(storedOrder()).toEqual([1, 2, 3, 4, 5]);
  expect(storedRow(6).isDeleted).toBe(1);
  await expect(setting.getByTestId('template-row-1')).toContainText('Default');
  expect(await storedDefault(setting)).toBe(1);
});

test('a new template: 281 characters cannot be typed, content is cut at 5000, a blank name warns and stays', async ({ context }) => {
  const { setting } = await templatePages(context, '/setting/callword');
  await setting.getByTestId('template-add').click();
  await expect(setting.getByRole('heading', { name: 'Add New Template' })).toBeVisible();
  const name = setting.getByTestId('template-name');
  await name.click();
  await setting.keyboard.insertText('n'.repeat(281));
  await expect(name).toHaveValue('n'.repeat(280));
  await name.fill('   ');
  const editor = setting.locator('[data-testid="template-content"] [contenteditable="true"]');
  await editor.click();
  await setting.keyboard.insertText('x'.repeat(5001));
  await expect(setting.getByTestId('markdown-editor-counter')).toHaveText('5000/5000');
  await setting.getByTestId('template-save').click();
  await expect(toast(setting, 'Template name and template content are required.')).toBeVisible();
  expect(storedOrder()).toHaveLength(5);
  await name.fill('Stand-up');
  await setting.getByTitle('Insert time anchor').click();
  await setting.getByTestId('template-save').click();
  await expect(setting.locator('[data-page="setting-callword"]')).toBeVisible();
  await expect.poll(() => rowTitles(setting)).toEqual(['Stand-up', ...BUILTINS]);
  const [id] = storedOrder();
  const row = storedRow(id!);
  expect(row).toMatchObject({ title: 'Stand-up', icon: 'text.page.fill', color: 'blue' });
  expect(String(row.content).length).toBeLessThanOrEqual(5000);
  expect(String(row.content)).toMatch(/^x+/);
  await expect(setting.getByTestId(`template-row-${id}`)).toContainText('Default');
});

test('an existing template keeps a new icon and colour; delete asks first', async ({ context }) => {
  const { setting } = await templatePages(context, '/setting/callword-templet/3');
  await expect(setting.getByTestId('template-name')).toHaveValue('Podcast Show Note');
  await expect(setting.getByRole('heading', { name: 'Edit Template' })).toBeVisible();
  await setting.getByTestId('template-icon-button').click();
  await setting.locator('[data-icon="bell.fill"]').click();
  await setting.locator('[data-color="orange"]').click();
  await setting.getByRole('button', { name: 'Done' }).click();
  await setting.getByTestId('template-save').click();
  await expect(setting.locator('[data-page="setting-callword"]')).toBeVisible();
  await expect.poll(() => storedRow(3)).toMatchObject({ icon: 'bell.fill', color: 'orange' });
  await expect(setting.getByTestId('template-row-3').locator('[data-template-icon]')).toHaveAttribute('data-template-icon', 'bell.fill');

  await setting.getByTestId('template-row-3').click();
  await expect(setting.getByTestId('template-name')).toHaveValue('Podcast Show Note');
  await setting.getByTestId('template-delete').click();
  await expect(setting.locator('.ant-modal')).toContainText('This template cannot be recovered after deletion. Please proceed with caution.');
  expect(storedRow(3).isDeleted).toBe(0);
  await setting.getByTestId('template-delete-confirm').click();
  await expect(setting.locator('[data-page="setting-callword"]')).toBeVisible();
  await expect.poll(() => rowTitles(setting)).toEqual(['Meeting Minutes', 'Lecture', 'Interview', 'Class Note']);
  expect(storedRow(3).isDeleted).toBe(1);
});

test('an id that is not a template warns and returns to the list', async ({ context }) => {
  const { setting } = await templatePages(context, '/setting/callword-templet/abc');
  await expect(toast(setting, 'Template does not exist or has been deleted')).toBeVisible();
  await expect(setting.locator('[data-page="setting-callword"]')).toBeVisible();
  await setting.evaluate(() => (location.hash = '#/setting/callword-templet/77'));
  await expect(setting.locator('[data-page="setting-callword"]')).toBeVisible();
  await expect.poll(() => rowTitles(setting)).toEqual(BUILTINS);
});
