import { expect, test, type Page } from '@playwright/test';
import { fakeSettings } from '../src/testing/fake-host';
import { callsOf, downloadRecord, openWithDownloads } from './downloads-page';
import { fake } from './fake-host';
import { settled, tabOrder } from './dialog-keys';

// Eight checkouts share this machine's cores: the steps wait on conditions, and the whole test may take long.
test.describe.configure({ timeout: 120_000 });

const link = 'https://files.example.com/iso/debian-12.iso';
const probed = {
  url: link,
  final_url: null,
  filename: 'debian-12.iso',
  size: 4_194_304,
  content_type: null,
  resumable: true,
  error: null,
  requires_auth: false,
};

async function open(page: Page, language = '', answer = probed): Promise<void> {
  await openWithDownloads(page, [], {
    get_settings: { value: { ...fakeSettings, language } },
    probe_links: { value: [answer] },
    add_download: { value: downloadRecord(1, { url: link, filename: 'debian-12.iso', status: 'pending' }) },
  });
}

const dialog = (page: Page) => page.getByRole('dialog').filter({ has: page.locator('#url') });
const focusedName = (page: Page) =>
  page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    return element?.id || element?.getAttribute('aria-label') || element?.textContent?.trim() || '';
  });

test('the dialog is worked from the keyboard: focus on the link, Tab order, Enter in a field, Escape', async ({
  page,
}) => {
  await open(page);
  await page.keyboard.press('Control+n');
  await expect(dialog(page)).toBeVisible();
  await expect(page.locator('#url')).toBeFocused();
  await page.keyboard.type(link);
  await expect(dialog(page).getByTestId('file-panel')).toContainText('4.00 MB');
  await expect(page.locator('#destination')).toHaveValue('/home/tester/Downloads/Corvantile Downloader');

  expect(await tabOrder(page, 10, focusedName)).toEqual([
    'Paste from clipboard',
    'Rename',
    'destination',
    'Browse',
    'category',
    'queue',
    'Cancel',
    'Download later',
    'Start download',
    expect.stringMatching(/Close/),
  ]);
  await page.locator('#url').focus();
  await page.keyboard.press('Enter');
  await page.locator('#destination').press('Enter');
  await expect(dialog(page)).toBeVisible();
  expect(await callsOf(page, 'add_download')).toEqual([]);

  await page.keyboard.press('Escape');
  await expect(dialog(page)).toBeHidden();
  expect(await callsOf(page, 'add_download')).toEqual([]);

  // A new showing starts afresh, and Enter on the add button adds.
  await page.keyboard.press('Control+n');
  await expect(page.locator('#url')).toBeFocused();
  await expect(page.locator('#url')).toHaveValue('');
  await page.keyboard.type(link);
  await expect(dialog(page).getByTestId('file-panel')).toBeVisible();
  await dialog(page).getByRole('button', { name: 'Start download' }).press('Enter');
  await expect(dialog(page)).toBeHidden();
  await expect
    .poll(() => callsOf(page, 'add_download'))
    .toEqual([
      {
        url: link,
        destination: '/home/tester/Downloads/Corvantile Downloader',
        queue_id: '00000000-0000-0000-0000-000000000000',
        probed_info: { filename: 'debian-12.iso', size: 4_194_304 },
        start_later: false,
      },
    ]);
});

test('a double click or two Enters on an add button adds the download once', async ({ page }) => {
  await open(page);
  const presses: Array<[string, (button: ReturnType<Page['getByRole']>) => Promise<void>]> = [
    ['Start download', (button) => button.dblclick()],
    [
      'Download later',
      async (button) => {
        await button.focus();
        await page.keyboard.press('Enter');
        await page.keyboard.press('Enter');
      },
    ],
    // A single click last: once its call is in, any second call of the ones before would be in too.
    ['Start download', (button) => button.click()],
  ];
  for (const [name, press] of presses) {
    await page.keyboard.press('Control+n');
    await expect(page.locator('#url')).toBeFocused();
    await page.keyboard.type(link);
    await expect(dialog(page).getByTestId('file-panel')).toBeVisible();
    await press(dialog(page).getByRole('button', { name }));
    await expect(dialog(page)).toBeHidden();
  }
  await expect
    .poll(async () =>
      (await callsOf(page, 'add_download')).map((call) => (call as { start_later: boolean }).start_later),
    )
    .toEqual([false, true, false]);
});

test('a category chosen by hand gives its folder, and a later detection replaces both', async ({ page }) => {
  await open(page, '', { ...probed, filename: 'backup.zip' });
  await page.keyboard.press('Control+n');
  const category = dialog(page).getByRole('combobox', { name: /Category/ });
  await category.click();
  await page.getByRole('option', { name: 'Music' }).click();
  await expect(page.locator('#destination')).toHaveValue('/home/tester/Downloads/Corvantile Downloader/Music');
  await page.locator('#url').fill('https://files.example.com/backup.zip');
  await expect(dialog(page).getByTestId('file-panel')).toContainText('backup.zip');
  await expect(category).toHaveText('Archives');
  await expect(page.locator('#destination')).toHaveValue('/home/tester/Downloads/Corvantile Downloader/Archives');
});

test('in Arabic the link and folder read left to right and the footer is mirrored', async ({ page }) => {
  await open(page, 'ar');
  await expect(page.locator('html')).toHaveAttribute('dir', 'rtl');
  await page.keyboard.press('Control+n');
  await page.keyboard.type(link);
  await expect(dialog(page).getByTestId('file-panel')).toBeVisible();
  for (const id of ['#url', '#destination']) {
    expect(await page.locator(id).evaluate((element) => getComputedStyle(element).direction)).toBe('ltr');
  }
  await settled(page);
  await page.screenshot({ path: test.info().outputPath('new-download-ar.png') });
  const left = async (name: string) =>
    (await dialog(page).getByRole('button', { name, exact: true }).boundingBox())?.x ?? Number.NaN;
  const [cancel, later, start] = [await left('إلغاء'), await left('التنزيل لاحقًا'), await left('بدء التنزيل')];
  expect(cancel).toBeGreaterThan(later);
  expect(later).toBeGreaterThan(start);

  // A stream from the browser replaces the dialog's content: its folder is named, left to right, and nothing else is asked.
  await fake(page).emit('show-new-download-dialog', {
    url: 'https://media.example.com/watch/42',
    media_protocol: 'hls',
    media_master_url: 'https://media.example.com/42/master.m3u8',
    media_page_title: 'محاضرة 42',
  });
  const line = dialog(page).getByTestId('stream-destination');
  await expect(line).toContainText('/home/tester/Downloads/Corvantile Downloader');
  await expect(page.locator('#destination')).toHaveCount(0);
  expect(await line.locator('[dir=ltr]').evaluate((element) => getComputedStyle(element).direction)).toBe('ltr');
  await settled(page);
  await page.screenshot({ path: test.info().outputPath('new-download-stream-ar.png') });
});
