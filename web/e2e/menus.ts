// Choosing an item of an antd drop-down menu as a person would: once the
// menu has finished opening. While its opening motion runs, the menu is
// still growing into place, so a click aimed at an item's box lands where
// the item is not yet; on a loaded machine that motion lasts long enough to
// take the click, which then chooses nothing.
import { expect, type Page } from '@playwright/test';

const OPENING = /(^|\s)\S+-(appear|enter)(-\S+)?(\s|$)/;

export async function chooseMenuItem(page: Page, name: string | RegExp): Promise<void> {
  const item = page.getByRole('menuitem', { name });
  const menu = item.locator('xpath=ancestor::div[contains(concat(" ", normalize-space(@class), " "), " ant-dropdown ")][1]');
  await expect(menu).not.toHaveClass(OPENING);
  await item.click();
}
