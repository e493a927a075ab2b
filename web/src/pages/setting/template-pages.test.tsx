// The template pages in a settings window over the real summary service of
// a main window (a real SQLite file), reached through the window bridge as
// in the program: list, drag to reorder, restore, edit and delete.
import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18next, { type i18n as I18n } from 'i18next';
import type { ReactNode } from 'react';
import { I18nextProvider, initReactI18next } from 'react-i18next';
import { Provider } from 'react-redux';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRepositories } from '../../db';
import { tempDatabase, type TempDatabase } from '../../db/testing/temp-database';
import { markdownFeature } from '../../markdown';
import { MemoryWindows } from '../../native/testing/memory-windows';
import { ROUTE_SETTING_CALLWORD, ROUTE_SETTING_CALLWORD_TEMPLET } from '../../navigation';
import { preferencesFeature } from '../../preferences';
import { readSummarySettings } from '../../settings';
import { summaryFeature, type SummaryCommandPort } from '../../summary';
import { WindowPortsProvider, type StartupContext } from '../../wiring';
import { testStartupContext } from '../../wiring/testing/startup-context';
import SettingCallwordPage from './callword-page';
import SettingCallwordTempletPage from './callword-templet-page';
import { settingPagesFeature } from './setting-pages-feature';
import { SettingsToastProvider } from './settings-parts';

const FEATURES = [preferencesFeature, summaryFeature];
const ROW_HEIGHT = 40;

interface Windows {
  db: TempDatabase;
  main: StartupContext;
  setting: StartupContext;
  service: SummaryCommandPort;
}

async function startWindows(): Promise<Windows> {
  const hub = new MemoryWindows();
  const db = tempDatabase();
  const main = testStartupContext({ label: 'main-page', features: FEATURES, hub });
  main.db = db.port;
  main.repositories = createRepositories(db.port, { summary: [summaryFeature.repositorySteps!.summary!] });
  for (const name of ['files', 'transcription', 'summary'] as const) await main.repositories[name].ensureInitialized();
  const steps = summaryFeature.steps!;
  await steps.ports!(main);
  await steps.services!(main);
  await steps.handlers!(main);
  await steps.readModels!(main);
  const setting = testStartupContext({ label: 'setting-main-page', features: FEATURES, hub });
  await steps.ports!(setting);
  await steps.readModels!(setting);
  return { db, main, setting, service: main.ports.summaryCommandPort! };
}

function translations(): I18n {
  const instance = i18next.createInstance();
  const table = (lang: 'en' | 'zh' | 'ja') => ({ ...settingPagesFeature.locales![lang], ...markdownFeature.locales![lang] });
  void instance.use(initReactI18next).init({
    resources: { en: { translation: table('en') }, zh: { translation: table('zh') }, ja: { translation: table('ja') } },
    lng: 'en',
    fallbackLng: 'en',
    interpolation: { escapeValue: false },
    initAsync: false,
  });
  return instance;
}

function renderPages(w: Windows, i18n: I18n, route: string) {
  const wrap = (children: ReactNode) => (
    <I18nextProvider i18n={i18n}>
      <Provider store={w.setting.store}>
        <WindowPortsProvider ports={w.setting.ports}>
          <MemoryRouter initialEntries={[route]}>
            <SettingsToastProvider>{children}</SettingsToastProvider>
          </MemoryRouter>
        </WindowPortsProvider>
      </Provider>
    </I18nextProvider>
  );
  return render(
    wrap(
      <Routes>
        <Route path={ROUTE_SETTING_CALLWORD} element={<SettingCallwordPage />} />
        <Route path={ROUTE_SETTING_CALLWORD_TEMPLET + '/:id?'} element={<SettingCallwordTempletPage />} />
      </Routes>,
    ),
  );
}

// The rows' boxes as a browser lays them out: one under the other, in the
// order they stand in the list.
function layOutRows(): void {
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const rows = [...(this.parentElement?.children ?? [])].filter((e) => e.classList.contains('tv-template-row') && !e.classList.contains('lifted'));
    const at = this.classList.contains('tv-template-row') ? rows.indexOf(this) : -1;
    const top = Math.max(at, 0) * ROW_HEIGHT;
    return { x: 0, y: top, left: 0, top, width: 600, height: at < 0 ? 0 : ROW_HEIGHT, right: 600, bottom: top + ROW_HEIGHT, toJSON: () => ({}) } as DOMRect;
  });
}

const middleOf = (index: number) => index * ROW_HEIGHT + ROW_HEIGHT / 2;

/** Presses the handle of the row at `from`, moves the pointer to `pointerY` and releases it. */
function drag(templateId: number, fromIndex: number, pointerY: number): void {
  fireEvent.pointerDown(screen.getByTestId(`template-handle-${templateId}`), { button: 0, clientX: 10, clientY: middleOf(fromIndex) });
  fireEvent.pointerMove(window, { clientX: 10, clientY: pointerY });
  fireEvent.pointerUp(window, { clientX: 10, clientY: pointerY });
}

const shownTitles = () =>
  [...document.querySelectorAll('[data-section="templates"] .tv-template-row:not(.lifted) .tv-template-title > span:nth-child(2)')].map((e) => e.textContent);

const storedOrder = (w: Windows) =>
  (w.db.port.db.prepare('SELECT id FROM summary_prompt_templates WHERE isDeleted = 0 ORDER BY sort, id').all() as Array<{ id: number }>).map((r) => r.id);

const storedRow = (w: Windows, id: number) =>
  w.db.port.db.prepare('SELECT title, titleEn, isTitleModified, isDeleted, icon, color FROM summary_prompt_templates WHERE id = ?').get(id) as Record<string, unknown>;

const reorderStatements = (w: Windows) => w.db.port.log.filter((q) => q.startsWith('UPDATE summary_prompt_templates SET sort = CASE')).length;

const BUILTINS_EN = ['Meeting Minutes', 'Lecture', 'Podcast Show Note', 'Interview', 'Class Note'];

// Each case starts two windows and renders the UI library in jsdom: slow on
// a loaded machine, where a save's round trip through the bridge and the
// file can take seconds.
configure({ asyncUtilTimeout: 15_000 });
describe('template pages over the summary service of main-page', { timeout: 60_000 }, () => {
  let w: Windows;
  let i18n: I18n;

  beforeEach(async () => {
    for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) vi.spyOn(console, level).mockImplementation(() => {});
    localStorage.clear();
    w = await startWindows();
    i18n = translations();
  });
  afterEach(() => {
    cleanup();
    w.db.remove();
    vi.restoreAllMocks();
  });

  it('lists the stored templates with the default marked; a drag reorders them and makes the first the default', async () => {
    layOutRows();
    renderPages(w, i18n, ROUTE_SETTING_CALLWORD);
    await waitFor(() => expect(shownTitles()).toEqual(BUILTINS_EN));
    expect(screen.getByTestId('template-row-1').textContent).toContain('Default');
    expect(screen.getByTestId('template-hint').textContent).toBe('The default template will be used for summaries without a selected template.');

    // Meeting Minutes taken below Podcast: the first row whose middle lies below the pointer is the third.
    drag(1, 0, middleOf(2) - 5);
    await waitFor(() => expect(storedOrder(w)).toEqual([2, 3, 1, 4, 5]));
    await waitFor(() => expect(shownTitles()).toEqual(['Lecture', 'Podcast Show Note', 'Meeting Minutes', 'Interview', 'Class Note']));
    await waitFor(() => expect(screen.getByTestId('template-row-2').textContent).toContain('Default'));
    expect(readSummarySettings().defaultTemplateId).toBe(2);
    expect(reorderStatements(w)).toBe(1);

    // A press and release in place sends nothing.
    drag(4, 3, middleOf(3) - 5);
    await act(async () => {
      await w.service.listVisibleSummaryTemplates();
    });
    expect(reorderStatements(w)).toBe(1);
  });

  it('"Restore Defaults" asks first, then leaves only the built-ins in their order with Meeting Minutes the default', async () => {
    await w.service.createCustomSummaryTemplate({ title: 'Stand-up', content: '## Notes', icon: 'bell.fill', color: 'orange', effectiveInterfaceLanguage: 'en' });
    await w.service.reorderSummaryTemplates([3, 6, 1, 2, 4, 5]);
    renderPages(w, i18n, ROUTE_SETTING_CALLWORD);
    await waitFor(() => expect(shownTitles()).toEqual(['Podcast Show Note', 'Stand-up', 'Meeting Minutes', 'Lecture', 'Interview', 'Class Note']));

    fireEvent.click(screen.getByTestId('templates-restore'));
    const confirm = await waitFor(() => document.querySelector<HTMLElement>('.ant-modal-confirm')!);
    expect(confirm.textContent).toContain('Restore Default Templates');
    expect(storedOrder(w)).toHaveLength(6);
    fireEvent.click(within(confirm).getByRole('button', { name: 'Restore Defaults' }));

    await waitFor(() => expect(shownTitles()).toEqual(BUILTINS_EN));
    expect(storedOrder(w)).toEqual([1, 2, 3, 4, 5]);
    expect(storedRow(w, 6).isDeleted).toBe(1);
    expect(readSummarySettings().defaultTemplateId).toBe(1);
    await waitFor(() => expect(screen.getByTestId('template-row-1').textContent).toContain('Default'));
  });

  it('edits a built-in: the new name is stored as its own and shown in every language', async () => {
    renderPages(w, i18n, `${ROUTE_SETTING_CALLWORD_TEMPLET}/3`);
    const name = await screen.findByTestId('template-name');
    await waitFor(() => expect((name as HTMLInputElement).value).toBe('Podcast Show Note'));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Edit Template');

    fireEvent.change(name, { target: { value: '  Podcast notes  ' } });
    fireEvent.click(screen.getByTestId('template-save'));
    await waitFor(() => expect(document.querySelector('[data-page="setting-callword"]')).not.toBeNull());
    expect(storedRow(w, 3)).toMatchObject({ title: 'Podcast notes', isTitleModified: 1, icon: 'music.microphone', color: 'purple' });
    await waitFor(() => expect(shownTitles()).toContain('Podcast notes'));

    await act(async () => void (await i18n.changeLanguage('zh')));
    await waitFor(() => expect(shownTitles()).toEqual(['会议纪要', '讲座', 'Podcast notes', '访谈记录', '课堂笔记']));
  });

  it('warns about a name of spaces only and stores nothing', async () => {
    renderPages(w, i18n, `${ROUTE_SETTING_CALLWORD_TEMPLET}/2`);
    const name = await screen.findByTestId('template-name');
    await waitFor(() => expect((name as HTMLInputElement).value).toBe('Lecture'));
    const writes = w.db.port.log.filter((q) => q.startsWith('UPDATE summary_prompt_templates')).length;
    fireEvent.change(name, { target: { value: '   ' } });
    fireEvent.click(screen.getByTestId('template-save'));
    expect(await screen.findByText('Template name and template content are required.')).toBeTruthy();
    expect(document.querySelector('[data-page="setting-callword-templet"]')).not.toBeNull();
    expect(w.db.port.log.filter((q) => q.startsWith('UPDATE summary_prompt_templates')).length).toBe(writes);
    expect(storedRow(w, 2).title).toBe('讲座');
  });

  it('deletes a template after the confirmation; the list no longer shows it', async () => {
    renderPages(w, i18n, `${ROUTE_SETTING_CALLWORD_TEMPLET}/2`);
    await waitFor(() => expect((screen.getByTestId('template-name') as HTMLInputElement).value).toBe('Lecture'));
    fireEvent.click(screen.getByTestId('template-delete'));
    const dialog = await waitFor(() => document.querySelector<HTMLElement>('.ant-modal')!);
    expect(dialog.textContent).toContain('This template cannot be recovered after deletion. Please proceed with caution.');
    expect(storedRow(w, 2).isDeleted).toBe(0);
    fireEvent.click(screen.getByTestId('template-delete-confirm'));

    await waitFor(() => expect(document.querySelector('[data-page="setting-callword"]')).not.toBeNull());
    expect(storedRow(w, 2).isDeleted).toBe(1);
    await waitFor(() => expect(shownTitles()).toEqual(['Meeting Minutes', 'Podcast Show Note', 'Interview', 'Class Note']));
  });

  it.each([['77'], ['abc']])('an id %s that names no template warns and returns to the list', async (id) => {
    renderPages(w, i18n, `${ROUTE_SETTING_CALLWORD_TEMPLET}/${id}`);
    expect(await screen.findByText('Template does not exist or has been deleted')).toBeTruthy();
    await waitFor(() => expect(document.querySelector('[data-page="setting-callword"]')).not.toBeNull());
  });
});
