import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { productPort, testPagesPort } from '../playwright.config';
import { addFakeHost, fake, type FakeControl } from './fake-host';
import { collectPageErrors, reportPolicyViolations } from './page-errors';

const product = `http://127.0.0.1:${productPort}/`;
// The interface with a read-out of the link buffers and the adding dialogs' flags, from the test build.
const intakePage = `http://127.0.0.1:${testPagesPort}/intake.html`;
const [newer, older] = JSON.parse(
  readFileSync(resolve(process.cwd(), 'contract/from-backend/commands/get_downloads.answer.json'), 'utf8'),
) as Array<Record<string, unknown>>;
const cachedOnly = { ...older, id: '11111111-1111-4111-8111-111111111111', filename: 'gone.iso' };

test('the cached list is restored and reconciled with the back end once the page is ready, its cache stays lean and the start breaks no security rule', async ({
  page,
}) => {
  const errors = collectPageErrors(page);
  await reportPolicyViolations(page);
  await addFakeHost(page);
  await page.addInitScript(
    ([cached, answer]: ReadonlyArray<ReadonlyArray<Record<string, unknown>>>) => {
      if (!window.sessionStorage.getItem('seeded')) {
        window.sessionStorage.setItem('seeded', '1');
        window.localStorage.setItem(
          'corvantile-downloads',
          JSON.stringify({
            state: { downloads: cached?.map((r) => [r.id, r]), filter: 'paused', sortBy: 'name', sortOrder: 'asc' },
            version: 0,
          }),
        );
      }
      (
        window as unknown as { __CORVANTILE_FAKE__: { respond(c: string, a: unknown): void } }
      ).__CORVANTILE_FAKE__.respond('get_downloads', { value: answer, delayMs: 50 });
    },
    [
      [cachedOnly, { ...older, status: 'downloading' }],
      [newer, { ...older, status: 'paused', cookies: 'sid=secret' }],
    ] as Array<Array<Record<string, unknown>>>,
  );
  await page.goto(product);
  await expect.poll(() => fake(page).calls()).toContain('get_downloads');
  const calls = await fake(page).calls();
  expect(calls.indexOf('get_settings')).toBeLessThan(calls.indexOf('get_downloads'));

  await expect
    .poll(
      async () =>
        JSON.parse((await page.evaluate(() => window.localStorage.getItem('corvantile-downloads'))) ?? '{}') as {
          state?: { downloads: Array<[string, Record<string, unknown>]>; filter: string };
        },
    )
    .toMatchObject({
      state: {
        filter: 'paused',
        downloads: [
          [older?.id, { status: 'paused' }],
          [newer?.id, {}],
        ],
      },
    });
  const stored = (await page.evaluate(() => window.localStorage.getItem('corvantile-downloads'))) ?? '';
  expect(stored).not.toContain('sid=secret');
  expect(stored).not.toContain(cachedOnly.id);
  expect(errors).toEqual([]);
});

test.describe('toasts', () => {
  const settings = (language: string) => ({
    default_download_path: '/home/tester/Downloads',
    max_concurrent_downloads: 4,
    default_segments: 4,
    global_speed_limit: null,
    theme: 'light',
    dev_mode: false,
    minimize_to_tray: true,
    start_on_boot: false,
    browser_integration_port: 7899,
    remember_last_path: true,
    max_retries: 5,
    retry_delay_seconds: 30,
    proxy: { mode: '', http_proxy: null, https_proxy: null, no_proxy: null, username: null, password: null },
    temp_storage: { mode: 'auto', custom_path: null },
    language,
    font: null,
  });
  const statusEvent = (id: unknown, status: string, error: string | null) => ({
    type: 'DownloadStatusChanged',
    payload: { id, status, error },
  });

  for (const { language, dir, side, counted } of [
    { language: 'en', dir: 'ltr', side: 'right', counted: '3 downloads complete' },
    { language: 'ar', dir: 'rtl', side: 'left', counted: 'اكتملت 3 تنزيلات' },
  ]) {
    for (const size of [
      { width: 900, height: 600 },
      { width: 1920, height: 1080 },
    ]) {
      test(`in ${language} at ${size.width}x${size.height} sit at the ${side}, clear of the toolbar, one per kind that counts its events`, async ({
        page,
      }) => {
        await addFakeHost(page);
        await page.addInitScript(
          ([answer, record]) => {
            const control = (window as unknown as { __CORVANTILE_FAKE__: { respond(c: string, a: unknown): void } })
              .__CORVANTILE_FAKE__;
            control.respond('get_settings', { value: answer });
            control.respond('get_downloads', { value: [record] });
          },
          [settings(language), newer] as const,
        );
        await page.setViewportSize(size);
        await page.goto(product);
        await expect(page.locator('html')).toHaveAttribute('dir', dir);
        await expect(page.locator(`[data-download-item="${String(newer?.id)}"]`)).toBeVisible();
        for (let n = 0; n < 3; n += 1)
          await fake(page).emit('download-status', statusEvent(newer?.id, 'completed', null));
        await fake(page).emit('download-status', statusEvent(newer?.id, 'failed', 'Network error'));
        const toasts = page.locator('[data-sonner-toast]');
        await expect(toasts).toHaveCount(2);
        await expect(toasts.filter({ hasText: counted })).toHaveCount(1);
        await expect(page.locator('[data-sonner-toaster]')).toHaveAttribute('dir', dir);
        // Once their entrance has ended, no toast covers a button of the toolbar.
        await page.waitForFunction(() =>
          Array.from(document.querySelectorAll('[data-sonner-toast]')).every(
            (toast) => toast.getAttribute('data-mounted') === 'true' && toast.getAnimations().length === 0,
          ),
        );
        const overlaps = await page.evaluate(() => {
          const buttons = Array.from(document.querySelectorAll('nav button')).map((button) => ({
            name: button.textContent ?? '',
            box: button.getBoundingClientRect(),
          }));
          return Array.from(document.querySelectorAll('[data-sonner-toast]')).flatMap((toast) => {
            const t = toast.getBoundingClientRect();
            return buttons
              .filter(({ box: b }) => t.left < b.right && b.left < t.right && t.top < b.bottom && b.top < t.bottom)
              .map(({ name }) => name);
          });
        });
        expect(await page.locator('nav button').count()).toBeGreaterThan(5);
        expect(overlaps).toEqual([]);
        const place = await toasts.first().boundingBox();
        const middle = (place?.x ?? 0) + (place?.width ?? 0) / 2;
        expect(side === 'right' ? middle > size.width / 2 : middle < size.width / 2).toBe(true);
      });
    }
  }
});

// The links the batch dialog's review rows stand for, in row order.
function batchDialogLinks(page: Page): Promise<Array<string | null>> {
  return page
    .locator('[data-batch-row] bdi[title]')
    .evaluateAll((names) => names.map((name) => name.getAttribute('title')));
}

test.describe('links pasted outside a text field', () => {
  const cases = [
    {
      name: 'one link fills the new-download buffer and opens the new-download dialog, which takes it',
      text: 'Please fetch https://files.example.com/one.iso today',
      links: [],
      dialogLink: 'https://files.example.com/one.iso',
      newDownloadOpen: 'true',
      batchOpen: 'false',
    },
    {
      name: 'two links fill the new-download buffer and open the batch-import dialog',
      text: 'https://files.example.com/one.iso\nhttps://mirror.example.org/two.zip https://files.example.com/one.iso',
      links: ['https://files.example.com/one.iso', 'https://mirror.example.org/two.zip'],
      newDownloadOpen: 'false',
      batchOpen: 'true',
      dialogLink: null,
    },
  ];
  for (const { name, text, links, newDownloadOpen, batchOpen, dialogLink } of cases) {
    test(name, async ({ page }) => {
      const errors = collectPageErrors(page);
      await addFakeHost(page);
      await page.goto(intakePage);
      await expect
        .poll(() =>
          page.evaluate(() =>
            (window as unknown as { __CORVANTILE_FAKE__: FakeControl }).__CORVANTILE_FAKE__.isReady(),
          ),
        )
        .toBe(true);
      expect(await paste(page, 'body', text)).toBe(true);
      await expect(page.getByTestId('intake-nonce')).toHaveText('1');
      if (batchOpen === 'true') {
        // The batch dialog took the buffer as it opened and lists its links.
        await expect.poll(() => batchDialogLinks(page)).toEqual(links);
        await expect(page.getByTestId('new-download-links')).toHaveText('[]');
      } else {
        await expect(page.getByTestId('new-download-links')).toHaveText(JSON.stringify(links));
      }
      await expect(page.getByTestId('batch-links')).toHaveText('[]');
      await expect(page.getByTestId('new-download-open')).toHaveText(newDownloadOpen);
      await expect(page.getByTestId('batch-open')).toHaveText(batchOpen);
      if (dialogLink !== null) await expect(page.locator('#url')).toHaveValue(dialogLink);
      expect(errors).toEqual([]);
    });
  }

  test('a paste into a text field, or one without links, is left to the page', async ({ page }) => {
    await addFakeHost(page);
    await page.goto(intakePage);
    await expect(page.getByTestId('intake-readout')).toBeVisible();
    expect(await paste(page, '[data-testid="text-field"]', 'https://files.example.com/one.iso')).toBe(false);
    expect(await paste(page, 'body', 'no link here, only ftp://files.example.com/one.iso')).toBe(false);
    await expect(page.getByTestId('intake-nonce')).toHaveText('0');
    await expect(page.getByTestId('new-download-open')).toHaveText('false');
    await expect(page.getByTestId('batch-open')).toHaveText('false');
  });
});

// Pastes `text` onto the element as the browser does, with the text in the event's clipboard data; true when the
// page took the paste over (prevented its normal course).
function paste(page: Page, selector: string, text: string): Promise<boolean> {
  return page.evaluate(
    ([where, content]) => {
      const data = new DataTransfer();
      data.setData('text/plain', content);
      const event = new ClipboardEvent('paste', {
        clipboardData: data,
        bubbles: true,
        cancelable: true,
        composed: true,
      });
      document.querySelector(where)?.dispatchEvent(event);
      return event.defaultPrevented;
    },
    [selector, text] as const,
  );
}
