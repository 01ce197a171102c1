import { expect, test, type Page } from '@playwright/test';
import { productPort } from '../playwright.config';
import { fakeDefaultQueue } from '../src/testing/fake-host';
import { defaultQueueId, downloadRecord, openWithDownloads } from './downloads-page';
import { addFakeHost, type FakeAnswer, type FakeControl } from './fake-host';

const product = `http://127.0.0.1:${productPort}/`;
const queue = (id: string, name: string) => ({ ...fakeDefaultQueue, id, name });
const nightly = queue('3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30', 'Nightly');
const weekly = queue('4d8b6f10-2a3c-4e5d-9f60-7a8b9c0d1e2f', 'Weekly');
const nightlyDownload = downloadRecord(1, { status: 'queued', queue_id: nightly.id });

// The page starts with the default queue, Nightly and Weekly held, the back end answering `answers` as given and
// then as `script` says (a script runs in the page, so it can use nothing from here).
async function open(
  page: Page,
  answers: Array<[string, FakeAnswer]>,
  script?: (control: FakeControl) => void,
  held = [nightly, weekly],
): Promise<void> {
  await page.addInitScript(
    (queues) =>
      window.localStorage.setItem(
        'corvantile-queues',
        JSON.stringify({ state: { queues: queues.map((item) => [item.id, item]), selectedQueueId: null }, version: 0 }),
      ),
    [queue(defaultQueueId, 'Default'), ...held],
  );
  await addFakeHost(page, script);
  await page.addInitScript((pairs) => {
    for (const [command, answer] of pairs)
      (window as unknown as { __CORVANTILE_FAKE__: FakeControl }).__CORVANTILE_FAKE__.respond(command, answer);
  }, answers);
  await page.goto(product);
}

const sidebar = (page: Page) => page.getByRole('complementary');
const queueRow = (page: Page, name: string) => sidebar(page).locator(`[role=button][aria-label="${name}"]`).first();
const toast = (page: Page, text: string) => page.locator('[data-sonner-toast]').filter({ hasText: text });
const calls = (page: Page, command: string) =>
  page.evaluate(
    (name) =>
      (window as unknown as { __CORVANTILE_FAKE__: FakeControl }).__CORVANTILE_FAKE__.calls
        .filter((call) => call.command === name)
        .map((call) => call.args),
    command,
  );

async function queueMenu(page: Page, name: string, item: string): Promise<void> {
  await queueRow(page, name).click({ button: 'right' });
  await page.getByRole('menuitem', { name: item }).click();
}

test('Start all tells which queue started and which did not when the second one fails', async ({ page }) => {
  await open(page, [], (control) => {
    control.respond('start_queue', (args) =>
      (args as { id: string }).id === '4d8b6f10-2a3c-4e5d-9f60-7a8b9c0d1e2f'
        ? { error: 'Queue is busy' }
        : { value: null },
    );
  });
  await queueMenu(page, 'Nightly', 'Start all');
  await expect(toast(page, 'Started queue "Nightly"')).toBeVisible();
  await queueMenu(page, 'Weekly', 'Start all');
  await expect(toast(page, 'Could not start the queue')).toBeVisible();
  await expect(toast(page, 'Started queue "Weekly"')).toHaveCount(0);
  expect(await calls(page, 'start_queue')).toEqual([{ id: nightly.id }, { id: weekly.id }]);
});

test('deleting a queue asks first, and the queue leaves and its downloads move only once the back end deleted it', async ({
  page,
}) => {
  await open(page, [['get_downloads', { value: [nightlyDownload] }]], (control) => {
    let refused = false;
    control.respond('delete_queue', () => {
      if (refused) return { value: null };
      refused = true;
      return { error: 'Queue not found' };
    });
  });
  const storedQueueOfDownload = () =>
    page.evaluate(
      () =>
        (
          JSON.parse(window.localStorage.getItem('corvantile-downloads') ?? '{}') as {
            state?: { downloads: Array<[string, { queue_id: string }]> };
          }
        ).state?.downloads[0]?.[1].queue_id,
    );
  await expect.poll(storedQueueOfDownload).toBe(nightly.id);

  await queueMenu(page, 'Nightly', 'Delete queue');
  const dialog = page.getByRole('alertdialog');
  await expect(dialog).toContainText('Delete the queue "Nightly"? Its downloads move to the default queue.');
  expect(await calls(page, 'delete_queue')).toEqual([]);
  await dialog.getByRole('button', { name: 'Delete' }).click();
  await expect(toast(page, 'Could not delete the queue')).toBeVisible();
  await expect(queueRow(page, 'Nightly')).toBeVisible();

  await queueMenu(page, 'Nightly', 'Delete queue');
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
  await expect(queueRow(page, 'Nightly')).toHaveCount(0);
  await expect(queueRow(page, 'Weekly')).toBeVisible();
  expect(await calls(page, 'delete_queue')).toEqual([{ id: nightly.id }, { id: nightly.id }]);
  await expect.poll(storedQueueOfDownload).toBe(defaultQueueId);
});

test("the countdown chip shows the time until a queue's schedule starts it and counts down to Starting soon", async ({
  page,
}) => {
  // The page's clock stands still but when the test moves it on.
  const start = new Date(Date.UTC(2026, 0, 5, 8));
  await page.clock.install({ time: start });
  await page.clock.pauseAt(new Date(start.getTime() + 1000));
  await open(page, [
    [
      'get_queue_schedules',
      {
        value: [
          { queueId: defaultQueueId, secondsUntilStart: 90061 },
          { queueId: nightly.id, secondsUntilStart: 62 },
          { queueId: weekly.id, secondsUntilStart: null },
        ],
      },
    ],
  ]);
  const chip = (name: string) => queueRow(page, name).getByTestId('queue-countdown');
  await expect(chip('Default')).toHaveText('1d 1h');
  await expect(chip('Nightly')).toHaveText('1m');
  await expect(chip('Nightly')).toHaveAttribute('title', 'Time until scheduled start');
  await expect(chip('Weekly')).toHaveCount(0);
  await page.clock.runFor(3000);
  await expect(chip('Nightly')).toHaveText('Starting soon');
  expect(await calls(page, 'get_queue_schedules')).toEqual([{}]);
});

test('a countdown chip gives way before a queue name is cut below its first ten characters', async ({ page }) => {
  const long = queue(weekly.id, 'Weekly backups of the archive');
  const chips = {
    value: [
      { queueId: nightly.id, secondsUntilStart: 90061 },
      { queueId: long.id, secondsUntilStart: 90061 },
    ],
  };
  await open(page, [['get_queue_schedules', chips]], undefined, [nightly, long]);
  await expect(queueRow(page, 'Nightly').getByTestId('queue-countdown')).toBeVisible();
  await expect(queueRow(page, long.name).getByTestId('queue-countdown')).toBeVisible();
  // Nightly is shown whole; of a longer name at least its first ten characters are.
  const shownWidths = await sidebar(page)
    .locator('[data-row-label]')
    .evaluateAll((labels) =>
      labels
        .filter((label) => label.textContent === 'Nightly' || label.textContent === 'Weekly backups of the archive')
        .map((label) => {
          const probe = document.createElement('span');
          probe.style.font = getComputedStyle(label).font;
          probe.style.position = 'absolute';
          probe.textContent = (label.textContent ?? '').slice(0, 10);
          document.body.append(probe);
          const wanted = probe.getBoundingClientRect().width;
          probe.remove();
          return { name: label.textContent, shown: label.clientWidth, wanted, whole: label.scrollWidth };
        }),
    );
  expect(shownWidths).toHaveLength(2);
  for (const { name, shown, wanted, whole } of shownWidths) {
    if (name === 'Nightly') expect(shown, name ?? '').toBeGreaterThanOrEqual(whole);
    else expect(shown, name ?? '').toBeGreaterThanOrEqual(Math.floor(wanted));
  }
});

test('a queue at work shows no countdown until it stops', async ({ page }) => {
  await open(page, [['get_queue_schedules', { value: [{ queueId: nightly.id, secondsUntilStart: 20 }] }]]);
  const chip = queueRow(page, 'Nightly').getByTestId('queue-countdown');
  await expect(chip).toHaveText('Starting soon');
  const play = (event: string) =>
    page.evaluate(
      ([name, id]) =>
        (window as unknown as { __CORVANTILE_FAKE__: FakeControl }).__CORVANTILE_FAKE__.emit(name, {
          type: name === 'queue-started' ? 'QueueStarted' : 'QueueCompleted',
          payload: { id },
        }),
      [event, nightly.id] as const,
    );
  await play('queue-started');
  await expect(chip).toHaveCount(0);
  await play('queue-completed');
  await expect(chip).toBeVisible();
});

test('a long active list draws its entries as the sidebar is scrolled to them, down to the last', async ({ page }) => {
  const running = Array.from({ length: 120 }, (_unused, position) =>
    downloadRecord(position + 1, { status: 'downloading' }),
  );
  await openWithDownloads(page, running);
  const entries = sidebar(page).getByTestId('active-download');
  await expect(entries.first()).toBeVisible();
  await expect(sidebar(page).getByRole('button', { name: /Active/ })).toContainText('120');
  expect(await entries.count()).toBeLessThan(60);

  const body = sidebar(page).locator('nav');
  await expect
    .poll(async () => {
      await body.evaluate((node) => node.scrollTo({ top: node.scrollHeight }));
      return entries.count();
    })
    .toBe(120);
  await expect(entries.filter({ hasText: 'file-00001.bin' })).toBeVisible();
});
