import { expect, test, type Page } from '@playwright/test';
import { fakeSettings } from '../src/testing/fake-host';
import { fake } from './fake-host';
import { callsOf, downloadRecord, openWithDownloads, toast } from './downloads-page';
import { settled, tabOrder } from './dialog-keys';

// Each test walks a whole dialog through many keys: a loaded machine needs more than the default time.
test.describe.configure({ timeout: 90_000 });

// Probes answer after `delayMs` with the link's last segment as the name; a link holding "bad" is refused by the
// back end, a link ending in "/" is a web page.
async function open(page: Page, { language = '', delayMs = 20 } = {}): Promise<void> {
  // The back end adds only the first link it is given.
  await openWithDownloads(page, [], {
    get_settings: { value: { ...fakeSettings, language } },
    add_downloads_batch: { value: [downloadRecord(1)] },
  });
  await page.evaluate((delay) => {
    const control = (
      window as unknown as {
        __CORVANTILE_FAKE__: { respond(command: string, script: (args: unknown) => unknown): void };
      }
    ).__CORVANTILE_FAKE__;
    control.respond('probe_links', (args) => {
      const [url = ''] = (args as { urls: string[] }).urls;
      const page = url.endsWith('/');
      const answer = {
        url,
        final_url: null,
        filename: url.includes('bad') ? 'unknown' : url.split('/').filter(Boolean).pop(),
        size: page ? null : 2048,
        content_type: page ? 'text/html' : 'application/octet-stream',
        resumable: true,
        error: url.includes('bad') ? 'Invalid URL' : null,
        requires_auth: false,
      };
      return { value: [answer], delayMs: delay };
    });
  }, delayMs);
}

const dialog = (page: Page) => page.getByRole('dialog').filter({ has: page.locator('#batch-links, #batch-list') });
const list = (page: Page) => page.locator('#batch-list');
const rowAt = (page: Page, position: number) => page.locator(`[data-batch-row="${position}"]`);
const summary = (page: Page) => page.getByTestId('batch-summary');
const probesSent = async (page: Page) => (await callsOf(page, 'probe_links')).length;
const links = ['https://files.example.com/a.iso', 'https://files.example.com/b.iso', 'https://files.example.com/c.iso'];

test('pasted text is reviewed and added from the keyboard: focus, Tab order, Enter and Escape', async ({ page }) => {
  await open(page);
  await page.keyboard.press('Control+Shift+I');
  await expect(dialog(page)).toBeVisible();
  await expect(page.locator('#batch-links')).toBeFocused();
  await page.keyboard.type(`get ${links[0]} and ${links[1]}, or ${links[0]}`);
  await page.keyboard.press('Enter');
  await page.keyboard.type(links[2] ?? '');
  await expect(page.locator('#batch-links')).toHaveValue(
    `get ${links[0]} and ${links[1]}, or ${links[0]}\n${links[2]}`,
  );
  await expect(page.getByTestId('batch-found')).toHaveText('Found 3 URL(s)');
  expect(await tabOrder(page, 3)).toEqual(['Cancel', 'Review', expect.stringMatching(/Close/)]);

  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Enter');
  await expect(list(page)).toBeFocused();
  await expect(rowAt(page, 1)).toContainText('b.iso,');
  await expect(page.getByTestId('batch-row-loading')).toHaveCount(0);
  await expect(summary(page)).toHaveText('3 selected • 6 KB');
  expect(await tabOrder(page, 14)).toEqual([
    'Cancel',
    'Add 3',
    expect.stringMatching(/Close/),
    'batch-destination',
    'Browse',
    'batch-category',
    'batch-queue',
    'Edit links',
    'Select all',
    'Select none',
    'Check again',
    'hide-html',
    'start-immediately',
    'batch-list',
  ]);

  await page.locator('#batch-destination').fill('/srv/incoming');
  await page.keyboard.press('Enter');
  await expect(dialog(page)).toBeVisible();
  expect(await callsOf(page, 'add_downloads_batch')).toEqual([]);

  await page.getByRole('button', { name: 'Add 3' }).press('Enter');
  await expect(dialog(page)).toBeHidden();
  const reviewed = [links[0], `${links[1]},`, links[2]];
  await expect
    .poll(() => callsOf(page, 'add_downloads_batch'))
    .toEqual([
      {
        downloads: reviewed.map((url) => ({ url, probed_info: { filename: url?.split('/').pop(), size: 2048 } })),
        destination: '/srv/incoming',
        queue_id: '00000000-0000-0000-0000-000000000000',
        start_immediately: false,
      },
    ]);
  await expect(toast(page, 'Added 1 downloads to the queue')).toBeVisible();

  await page.keyboard.press('Control+Shift+I');
  await expect(page.locator('#batch-links')).toBeFocused();
  await expect(page.locator('#batch-links')).toHaveValue('');
  await expect(page.getByRole('button', { name: 'Review' })).toBeDisabled();
  await page.keyboard.press('Escape');
  await expect(dialog(page)).toBeHidden();
});

test('the review list takes Space, Ctrl+A and Shift-clicks; an error row cannot be ticked; hidden pages count for nothing', async ({
  page,
}) => {
  await open(page);
  await fake(page).emit('show-batch-download-dialog', [
    ...links,
    'https://bad.example/x',
    'https://files.example.com/docs/',
  ]);
  await expect(list(page)).toBeFocused();
  await expect(page.getByTestId('batch-row-loading')).toHaveCount(0);
  await expect(rowAt(page, 3)).toContainText('This is not a valid web link');
  await expect(rowAt(page, 3).getByRole('checkbox')).toBeDisabled();
  await expect(rowAt(page, 4)).toContainText('HTML page');
  await expect(summary(page)).toHaveText('4 selected • 6 KB');

  await page.keyboard.press('Space');
  await expect(summary(page)).toHaveText('0 selected');
  await page.keyboard.press('Space');
  await expect(summary(page)).toHaveText('1 selected • 2 KB');
  await expect(rowAt(page, 0)).toHaveAttribute('data-checked', 'true');
  await page.keyboard.press('Control+a');
  await expect(summary(page)).toHaveText('4 selected • 6 KB');
  await page.keyboard.press('Control+A');
  await expect(summary(page)).toHaveText('0 selected');
  expect(await page.evaluate(() => window.getSelection()?.toString() ?? '')).toBe('');

  await rowAt(page, 1).click();
  await rowAt(page, 4).click({ modifiers: ['Shift'] });
  await expect(summary(page)).toHaveText('3 selected • 4 KB');
  await expect(rowAt(page, 3)).toHaveAttribute('data-checked', 'false');

  await page.locator('#hide-html').click();
  await expect(rowAt(page, 4)).toHaveCount(0);
  await expect(summary(page)).toHaveText('2 selected • 4 KB');
  await page.locator('#hide-html').click();
  await expect(rowAt(page, 4)).toHaveAttribute('data-checked', 'false');

  await rowAt(page, 0).getByRole('button', { name: 'Remove' }).click();
  await expect(page.locator('[data-batch-row]')).toHaveCount(4);
  await page.getByRole('button', { name: 'Check again' }).click();
  await expect(page.getByTestId('batch-row-loading')).toHaveCount(0);
  await expect(summary(page)).toHaveText('3 selected • 4 KB');
});

test('a long intake is drawn only where scrolled to, and Escape stops its probing', async ({ page }) => {
  await open(page, { delayMs: 150 });
  const many = Array.from({ length: 400 }, (_, n) => `https://files.example.com/part-${n}.bin`);
  await fake(page).emit('show-batch-download-dialog', many);
  await expect(dialog(page)).toBeVisible();
  await expect(page.locator('#batch-links')).toHaveCount(0);
  await expect(rowAt(page, 0)).toBeVisible();
  expect(await page.locator('[data-batch-row]').count()).toBeLessThan(40);
  await list(page).evaluate((element) => element.scrollTo({ top: element.scrollHeight }));
  await expect(rowAt(page, 399)).toBeVisible();
  await expect.poll(() => probesSent(page)).toBeGreaterThanOrEqual(2);
  await page.keyboard.press('Escape');
  await expect(dialog(page)).toBeHidden();
  const sent = await probesSent(page);

  // The next intake is probed once the call left running has answered, and nothing of the old list follows.
  const next = ['https://files.example.com/next-1.bin', 'https://files.example.com/next-2.bin'];
  await fake(page).emit('show-batch-download-dialog', next);
  await expect(page.locator('[data-batch-row]')).toHaveCount(2);
  await expect(page.getByTestId('batch-row-loading')).toHaveCount(0);
  expect((await callsOf(page, 'probe_links')).slice(sent)).toEqual(next.map((url) => ({ urls: [url] })));
});

test('in Arabic links and folders read left to right and the footer is mirrored', async ({ page }) => {
  await open(page, { language: 'ar' });
  await expect(page.locator('html')).toHaveAttribute('dir', 'rtl');
  await fake(page).emit('show-batch-download-dialog', [...links, 'https://files.example.com/docs/']);
  await expect(page.getByTestId('batch-row-loading')).toHaveCount(0);
  await expect(page.locator('#batch-destination')).toHaveValue('/home/tester/Downloads/Corvantile Downloader');
  const direction = (selector: string) =>
    page
      .locator(selector)
      .first()
      .evaluate((element) => getComputedStyle(element).direction);
  expect(await direction('[data-batch-row] bdi')).toBe('ltr');
  expect(await direction('#batch-destination')).toBe('ltr');
  await settled(page);
  const left = async (name: string) =>
    (await dialog(page).getByRole('button', { name, exact: true }).boundingBox())?.x ?? Number.NaN;
  expect(await left('إلغاء')).toBeGreaterThan(await left('إضافة 4'));
  const checkbox = (await rowAt(page, 0).getByRole('checkbox').boundingBox())?.x ?? Number.NaN;
  const trash = (await rowAt(page, 0).getByRole('button').last().boundingBox())?.x ?? Number.NaN;
  expect(checkbox).toBeGreaterThan(trash);
  await page.screenshot({ path: test.info().outputPath('batch-review-ar.png') });

  await dialog(page).getByRole('button', { name: 'تعديل الروابط' }).click();
  await expect(page.locator('#batch-links')).toHaveValue(`${links.join('\n')}\nhttps://files.example.com/docs/`);
  expect(await direction('#batch-links')).toBe('ltr');
  await settled(page);
  expect(await left('إلغاء')).toBeGreaterThan(await left('مراجعة'));
  await page.screenshot({ path: test.info().outputPath('batch-input-ar.png') });
});

// A long Latin name in an Arabic window keeps its beginning, where names differ, and loses its end.
test('in Arabic a long name is cut at its end', async ({ page }) => {
  await open(page, { language: 'ar' });
  const long = `https://files.example.com/${'quarterly-report-draft-'.repeat(6)}final.pdf`;
  await fake(page).emit('show-batch-download-dialog', [long, ...links]);
  await expect(page.locator('[data-batch-row]')).toHaveCount(links.length + 1);
  await expect(page.getByTestId('batch-row-loading')).toHaveCount(0);
  const shown = await rowAt(page, 0)
    .locator('bdi')
    .evaluate((name) => {
      let clip: Element = name;
      while (getComputedStyle(clip).overflow !== 'hidden' && clip.parentElement) clip = clip.parentElement;
      const letter = document.createRange();
      letter.setStart(name.firstChild as Text, 0);
      letter.setEnd(name.firstChild as Text, 1);
      const { left, right } = letter.getBoundingClientRect();
      const box = clip.getBoundingClientRect();
      return {
        overflows: clip.scrollWidth > clip.clientWidth,
        firstShown: left >= box.left - 0.5 && right <= box.right + 0.5,
      };
    });
  expect(shown).toEqual({ overflows: true, firstShown: true });
});
