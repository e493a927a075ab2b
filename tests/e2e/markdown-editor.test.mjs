// The markdown editor in WebKitGTK, as the program shows it on the summary
// template page: keys pressed through WebDriver's input actions edit the
// document there as they do in Chromium (web/e2e/markdown-editor.test.ts),
// and saving stores the markdown the editor gives back.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, waitForPageReady } from './webdriver.mjs';

const KEY = { Enter: '\uE007', Backspace: '\uE003', End: '\uE010', Control: '\uE009' };
const SOURCE = [
  '#Plan',
  '',
  '3. three',
  '4. four',
  '',
  '* [X] done',
  '- [ ] open',
  '',
  'a * b c * d and **open',
  '',
  'see [00:42](tavro://audio/seek?fileId=7&t=42)',
].join('\n');

describe('the markdown editor in the program', () => {
  let program;
  let session;
  let templateId;

  // Each step a key of KEY or a text typed character by character.
  const keys = (steps) =>
    steps.flatMap((step) => (Object.values(KEY).includes(step) ? [step] : [...step]))
      .flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
  const press = (...steps) => session.performActions([{ type: 'key', id: 'keyboard', actions: keys(steps) }]);
  const ctrlEnd = () =>
    session.performActions([{
      type: 'key',
      id: 'keyboard',
      actions: [{ type: 'keyDown', value: KEY.Control }, ...keys([KEY.End]), { type: 'keyUp', value: KEY.Control }],
    }]);
  const click = async (css) => session.clickElement(await session.findElement(css));
  const editor = '[data-testid="template-content"] .ProseMirror';

  before(async () => {
    program = await startProgram();
    session = program.session;
    await waitForPageReady(session);
    await session.waitFor(`return !!window.__tavroAutomation?.ports.summaryCommandPort`);
    templateId = (
      await session.executeAsync(
        `return window.__tavroAutomation.ports.summaryCommandPort.createCustomSummaryTemplate(
           { title: 'Editor', content: args[0], icon: 'text.page.fill', color: 'blue', effectiveInterfaceLanguage: 'en' })`,
        [SOURCE],
      )
    ).templateId;
    await session.execute(`location.hash = '#/setting/callword-templet/' + arguments[0]`, [templateId]);
    await session.waitFor(`return document.querySelectorAll(arguments[0] + ' li').length === 4`, { args: [editor] });
  });
  after(async () => {
    await program?.stop();
  });

  it('shows the subset as the viewer does: heading, numbered list from 3, task items, italic with its spaces, a time anchor', async () => {
    const shown = await session.execute(
      `const root = document.querySelector(arguments[0]);
       return {
         heading: root.querySelector('h1')?.textContent,
         start: root.querySelector('ol')?.getAttribute('start'),
         checked: [...root.querySelectorAll('li[data-task-item] input[type=checkbox]')].map((c) => c.checked),
         italic: root.querySelector('em')?.textContent,
         anchor: root.querySelector('a[data-markdown-link][data-time-anchor]')?.getAttribute('href'),
       };`,
      [editor],
    );
    assert.deepEqual(shown, {
      heading: 'Plan',
      start: '3',
      checked: [true, false],
      italic: ' b c ',
      anchor: 'tavro://audio/seek?fileId=7&t=42',
    });
  });

  it('Enter continues the numbers, Enter in an empty task item leaves the list, Backspace takes a link whole; saving stores the markdown', async () => {
    await click(`${editor} ol li:nth-child(2)`);
    await press(KEY.End, KEY.Enter, 'five');
    await click(`${editor} li[data-task-item]:last-child`);
    await press(KEY.End, KEY.Enter);
    await session.waitFor(`return document.querySelectorAll(arguments[0] + ' li[data-task-item]').length === 3`, { args: [editor] });
    await press(KEY.Enter, 'after');
    await click(editor);
    await ctrlEnd();
    await press(KEY.Backspace);
    await session.waitFor(`return !document.querySelector(arguments[0] + ' a')`, { args: [editor] });
    await click('[data-testid="template-save"]');
    await session.waitFor(`return !!document.querySelector('[data-page="setting-callword"]')`);
    const saved = await session.executeAsync(
      `return (await window.__tavroAutomation.ports.summaryCommandPort.getSummaryTemplateForEdit(args[0])).content`,
      [templateId],
    );
    assert.equal(saved, '# Plan\n\n3. three\n4. four\n5. five\n\n- [x] done\n- [ ] open\n\nafter\n\na * b c * d and **open\n\nsee');
  });
});
