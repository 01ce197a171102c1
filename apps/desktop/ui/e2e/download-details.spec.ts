import { expect, test, type Page } from '@playwright/test';
import { fakeSettings } from '../src/testing/fake-host';
import { callsOf, downloadRecord, openWithDownloads, row, toast } from './downloads-page';
import { settled, tabOrder } from './dialog-keys';

const folder = '/home/tester/Downloads';
const taken = '/home/tester/ISOs';
const paused = downloadRecord(1, {
  url: 'https://files.example.com/iso/debian-12.iso?mirror=1',
  speed_limit: 512 * 1024,
});
const completed = downloadRecord(2, {
  status: 'completed',
  downloaded: 1048576,
  completed_at: '2026-01-02T10:00:00Z',
  segments: [
    { index: 0, start: 0, end: 524287, downloaded: 524288, complete: true },
    { index: 1, start: 524288, end: 1048575, downloaded: 524288, complete: true },
  ],
});

const refusal = `A different file already exists: ${taken}/file-00002.bin`;

async function open(page: Page, language = ''): Promise<void> {
  await openWithDownloads(page, [paused, completed], {
    get_settings: { value: { ...fakeSettings, language } },
    [`move_download_file:${String(completed.id)}`]: { error: refusal },
  });
}

const details = (page: Page) => page.getByTestId('download-details');
async function showDetails(page: Page, n: number, label = 'Show details'): Promise<void> {
  await row(page, n).click({ button: 'right' });
  await page.getByRole('menuitem', { name: label }).click();
  await expect(details(page)).toBeVisible();
}

test('the details are worked from the keyboard: focus, Tab order, the limit, Enter to save a folder, Escape', async ({
  page,
}) => {
  await open(page);
  await showDetails(page, 1);
  await expect(details(page)).toBeFocused();
  await expect(page.getByTestId('details-limit-text')).toHaveText('512 KB/s');
  expect(await tabOrder(page, 4)).toEqual(['slider', 'Edit', 'Copy URL', expect.stringMatching(/Close/)]);

  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('ArrowRight');
  await expect(page.getByTestId('details-limit-text')).toHaveText('576 KB/s');
  await expect
    .poll(() => callsOf(page, 'update_download'))
    .toEqual([{ id: paused.id, updates: { speed_limit: 576 * 1024 } }]);

  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await expect(page.locator('#details-location')).toBeFocused();
  await expect(page.locator('#details-location')).toHaveValue(folder);
  await page.locator('#details-location').fill(taken);
  await page.keyboard.press('Enter');
  await expect(toast(page, 'Destination updated.')).toBeVisible();
  await expect(page.getByTestId('details-location')).toHaveText(taken);
  expect((await callsOf(page, 'update_download')).at(-1)).toEqual({ id: paused.id, updates: { destination: taken } });

  await page.keyboard.press('Escape');
  await expect(details(page)).toBeHidden();
  await expect(page.locator('[role=dialog]')).toHaveCount(0);
});

test('a refused move keeps the editor open with the typed folder', async ({ page }) => {
  await open(page);
  await showDetails(page, 2);
  await expect(page.getByTestId('details-status')).toHaveText('Completed');
  await expect(page.getByText('Segments (2)')).toBeVisible();
  await details(page).getByRole('button', { name: 'Edit' }).click();
  await page.locator('#details-location').fill(taken);
  await details(page).getByRole('button', { name: 'Move file' }).click();
  await expect(toast(page, `Could not update the destination: ${refusal}`)).toBeVisible();
  await expect(page.locator('#details-location')).toHaveValue(taken);
  expect(await callsOf(page, 'move_download_file')).toEqual([{ id: completed.id, new_destination: taken }]);
  await details(page).getByRole('button', { name: 'Open folder' }).click();
  await expect.poll(() => callsOf(page, 'show_in_folder')).toEqual([{ path: `${folder}/file-00002.bin` }]);
});

test('in Arabic the footer is mirrored and paths and links read left to right', async ({ page }) => {
  await open(page, 'ar');
  await expect(page.locator('html')).toHaveAttribute('dir', 'rtl');
  await showDetails(page, 2, 'عرض التفاصيل');
  await settled(page);
  await page.screenshot({ path: test.info().outputPath('download-details-ar.png') });
  for (const id of ['details-url', 'details-location']) {
    const text = details(page).getByTestId(id);
    expect(await text.evaluate((element) => getComputedStyle(element).direction)).toBe('ltr');
  }
  const footer = details(page).getByTestId('details-footer').getByRole('button');
  const lefts = await footer.evaluateAll((buttons) => buttons.map((button) => button.getBoundingClientRect().x));
  expect(lefts).toHaveLength(3);
  expect(lefts).toEqual([...lefts].sort((a, b) => b - a));
});

test('a stored name holding a direction control is shown in an isolate in the list and in the details', async ({
  page,
}) => {
  await openWithDownloads(page, [downloadRecord(1, { filename: 'invoice\u202Efdp.exe' })]);
  await expect(row(page, 1).locator('[data-filename]')).toHaveCSS('unicode-bidi', 'isolate');
  await showDetails(page, 1);
  await expect(details(page).locator('[data-filename]')).toHaveText('invoice\u202Efdp.exe');
  await expect(details(page).locator('[data-filename]')).toHaveCSS('unicode-bidi', 'isolate');
});
