// Choosing in an antd pop-up (a drop-down menu, a select's list) as a person
// would: once it has finished opening. While its opening motion runs, the
// pop-up is still growing into place, so a click aimed at an item's box
// lands where the item is not yet; on a loaded machine that motion lasts
// long enough to take the click, which then chooses nothing.
import { expect, type Locator, type Page } from '@playwright/test';

const classToken = (name: string) => `contains(concat(" ", normalize-space(@class), " "), " ${name} ")`;
const POPUP = `xpath=ancestor::div[${classToken('ant-dropdown')} or ${classToken('ant-select-dropdown')}][1]`;
const OPENING = /(^|\s)\S+-(appear|enter)(-\S+)?(\s|$)/;

/** Clicks an item of an open pop-up once the pop-up stands still. */
export async function clickInPopup(item: Locator): Promise<void> {
  const popup = item.locator(POPUP);
  await expect(popup).toHaveCount(1);
  await expect(popup).not.toHaveClass(OPENING);
  await item.click();
}

export function chooseMenuItem(page: Page, name: string | RegExp): Promise<void> {
  return clickInPopup(page.getByRole('menuitem', { name }));
}
