import { expect, test } from '@playwright/test';
import { downloadRecord, openWithDownloads, row } from './downloads-page';
import { fakeSettings } from '../src/testing/fake-host';

test('a right click on a row opens its own menu; on free space the background menu, kept inside the window', async ({
  page,
}) => {
  await page.setViewportSize({ width: 1000, height: 700 });
  await openWithDownloads(page, [downloadRecord(1, { status: 'completed' })]);
  await row(page, 1).locator('[data-filename]').click({ button: 'right' });
  await expect(page.getByRole('menuitem', { name: 'Open file' })).toBeVisible();
  await expect(page.locator('[data-background-menu]')).toHaveCount(0);
  await page.keyboard.press('Escape');

  await page.mouse.click(999, 699, { button: 'right' });
  const menu = page.locator('[data-background-menu]');
  await expect(menu).toBeVisible();
  await expect(menu.getByRole('menuitem')).toHaveText([
    'Add downloadCtrl+N',
    'Batch importCtrl+Shift+I',
    'Paste linksCtrl+V',
    'New queue',
    'SettingsCtrl+,',
  ]);
  const place = await menu.boundingBox();
  expect(place && { left: place.x, top: place.y }).toEqual({ left: 790, top: 438 });
  await page.keyboard.press('Escape');
  await expect(menu).toHaveCount(0);

  await page.getByRole('searchbox', { name: 'Search downloads' }).click({ button: 'right' });
  await page.getByRole('combobox', { name: 'Status' }).click({ button: 'right' });
  await expect(menu).toHaveCount(0);
});

test("a row's menus work from the keyboard and the pointer: first item focused, focus back on Escape, each right click at its point", async ({
  page,
}) => {
  await page.setViewportSize({ width: 1280, height: 1000 });
  await openWithDownloads(page, [downloadRecord(1, { status: 'completed' }), downloadRecord(2)]);
  const menuButton = row(page, 1).getByRole('button', { name: 'More actions' });
  await expect(menuButton).toHaveAttribute('aria-haspopup', 'menu');
  await menuButton.focus();
  await page.keyboard.press('Enter');
  await expect(page.getByRole('menuitem', { name: 'Open file' })).toBeFocused();
  await expect(page.getByRole('menu', { name: 'More actions' })).toBeVisible();
  // While the menu is open the rest of the page is hidden from assistive technology: found by its label alone.
  await expect(row(page, 1).locator('button[aria-label="More actions"]')).toHaveAttribute('aria-expanded', 'true');
  await page.keyboard.press('Escape');
  await expect(page.getByRole('menu')).toHaveCount(0);
  await expect(menuButton).toBeFocused();
  await expect(menuButton).toHaveAttribute('aria-expanded', 'false');

  // A press opens it and a press on an item acts, never reaching the row (which would fold out its panel).
  await menuButton.click();
  await page.getByRole('menuitem', { name: 'Select', exact: true }).click();
  await expect(row(page, 1)).toHaveAttribute('data-selected', 'true');
  await expect(row(page, 1).locator('[data-row-panel]')).toHaveCount(0);

  for (const [x, y] of [
    [200, 30],
    [320, 40],
  ] as const) {
    await row(page, 2).click({ button: 'right', position: { x, y } });
    const menu = page.getByRole('menu');
    await expect(menu.getByRole('menuitem', { name: 'Resume' })).toBeVisible();
    // It opens beside the point, downwards or upwards from it (once its opening animation has ended).
    await expect(async () => {
      const rowBox = await row(page, 2).boundingBox();
      const menuBox = await menu.boundingBox();
      if (!rowBox || !menuBox) throw new Error('not laid out');
      expect(Math.abs(menuBox.x - (rowBox.x + x))).toBeLessThan(4);
      expect(
        Math.min(Math.abs(menuBox.y - (rowBox.y + y)), Math.abs(menuBox.y + menuBox.height - (rowBox.y + y))),
      ).toBeLessThan(4);
    }).toPass({ timeout: 5_000 });
    await expect(page.locator('[data-background-menu]')).toHaveCount(0);
    await page.keyboard.press('Escape');
    await expect(menu).toHaveCount(0);
  }
});

test('the welcome view shows while there is no download at all', async ({ page }) => {
  await openWithDownloads(page, []);
  await expect(page.locator('[data-empty-state="welcome"]')).toContainText('Welcome to Corvantile Downloader');
});

test('narrowing that hides every row shows the no-match view, and Clear brings the rows back', async ({ page }) => {
  await openWithDownloads(page, [downloadRecord(1, { status: 'paused' })]);
  await expect(page.getByRole('button', { name: 'Clear' })).toHaveCount(0);
  await page.getByRole('searchbox', { name: 'Search downloads' }).fill('nothing like it');
  await expect(page.locator('[data-empty-state="no-match"]')).toContainText('No downloads match this filter');
  await page.getByRole('button', { name: 'Clear' }).click();
  await expect(row(page, 1)).toBeVisible();
  await expect(page.getByRole('searchbox', { name: 'Search downloads' })).toHaveValue('');
  await expect(page.getByRole('button', { name: 'Clear' })).toHaveCount(0);
});

test('every button of the main area has an accessible name', async ({ page }) => {
  await openWithDownloads(page, [
    downloadRecord(1, { status: 'downloading' }),
    downloadRecord(2, { status: 'completed' }),
  ]);
  await row(page, 1).locator('[data-filename]').click();
  await row(page, 2).getByRole('button', { name: 'More actions' }).click();
  await page.getByRole('menuitem', { name: 'Select', exact: true }).click();
  await expect(page.locator('[data-selection-toolbar]')).toBeVisible();
  const unnamed = await page.evaluate(() =>
    Array.from(
      document.querySelectorAll(
        '[data-global-context-area] button, [data-global-context-area] [role="combobox"], [data-global-context-area] [role="checkbox"]',
      ),
    )
      .filter(
        (element) =>
          !(element.getAttribute('aria-label') ?? element.textContent ?? '').trim() &&
          !element.getAttribute('aria-labelledby'),
      )
      .map((element) => element.outerHTML.slice(0, 120)),
  );
  expect(unnamed).toEqual([]);
});

test('in Arabic a row reads from the right: the expand toggle at its right end, the menu button at its left', async ({
  page,
}) => {
  await page.setViewportSize({ width: 1000, height: 700 });
  await openWithDownloads(page, [downloadRecord(1)], { get_settings: { value: { ...fakeSettings, language: 'ar' } } });
  await expect(page.locator('html')).toHaveAttribute('dir', 'rtl');
  const rowBox = await row(page, 1).boundingBox();
  const toggle = await row(page, 1).getByRole('button', { name: 'عرض المزيد' }).boundingBox();
  const menuButton = await row(page, 1).getByRole('button', { name: 'إجراءات أخرى' }).boundingBox();
  if (!rowBox || !toggle || !menuButton) throw new Error('the row is not laid out');
  expect(rowBox.x + rowBox.width - (toggle.x + toggle.width)).toBeLessThan(24);
  expect(menuButton.x - rowBox.x).toBeLessThan(24);
});

test("in French a default category keeps its translated name on the row's chip and in the category filter", async ({
  page,
}) => {
  const music = '00000000-0000-0000-0000-000000000001';
  await openWithDownloads(page, [downloadRecord(1, { category_id: music })], {
    get_settings: { value: { ...fakeSettings, language: 'fr' } },
  });
  await expect(row(page, 1).locator('[data-category-chip]')).toHaveText('Musique');
  await page.getByRole('combobox', { name: 'Catégorie' }).click();
  await expect(page.getByRole('option', { name: 'Musique' })).toBeVisible();
});
