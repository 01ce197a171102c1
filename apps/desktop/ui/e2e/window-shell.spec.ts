import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { expect, test, type Locator, type Page } from '@playwright/test';
import { productPort, testPagesPort } from '../playwright.config';
import { addFakeHost, type FakeControl } from './fake-host';
import { collectPageErrors } from './page-errors';

const product = `http://127.0.0.1:${productPort}/`;
// The interface with a read-out of the link buffers and the adding dialogs' flags, from the test build.
const intakePage = `http://127.0.0.1:${testPagesPort}/intake.html`;

const downloadsAnswer = JSON.parse(
  readFileSync(resolve(process.cwd(), 'contract/from-backend/commands/get_downloads.answer.json'), 'utf8'),
) as Array<{ id: string }>;
const arabic = JSON.parse(readFileSync(resolve(process.cwd(), 'src/i18n/locales/ar.json'), 'utf8')) as Record<
  string,
  Record<string, string>
>;

type FakeWindow = {
  __CORVANTILE_FAKE__: FakeControl & {
    callsOf(command: string): unknown[];
    respond(command: string, script: unknown): void;
  };
};

const backendSettings = {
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
  language: 'en',
  font: null,
};

// The fake host with these back-end settings; init scripts added after it can script it.
async function withFakeHost(page: Page, settings: Partial<typeof backendSettings> = {}): Promise<void> {
  await addFakeHost(page);
  await page.addInitScript(
    (value) => (window as unknown as FakeWindow).__CORVANTILE_FAKE__.respond('get_settings', { value }),
    { ...backendSettings, ...settings },
  );
  await page.setViewportSize({ width: 1200, height: 800 });
}

async function open(page: Page, address: string): Promise<void> {
  await page.goto(address);
  await expect
    .poll(() => page.evaluate(() => (window as unknown as FakeWindow).__CORVANTILE_FAKE__.isReady()))
    .toBe(true);
}

async function openWith(page: Page, address: string, settings: Partial<typeof backendSettings> = {}): Promise<void> {
  await withFakeHost(page, settings);
  await open(page, address);
}

const callsOf = (page: Page, command: string) =>
  page.evaluate((name) => (window as unknown as FakeWindow).__CORVANTILE_FAKE__.callsOf(name), command);

// Drags data from another program over the window and, unless told otherwise, drops it.
async function dragOver(page: Page, forms: Record<string, string>, { files = 0, drop = true } = {}): Promise<void> {
  await page.evaluate(
    ([given, fileCount, dropping]) => {
      const data = new DataTransfer();
      for (const [type, text] of Object.entries(given)) data.setData(type, text);
      for (let n = 0; n < fileCount; n += 1) data.items.add(new File(['x'], `local-${n}.bin`));
      const fire = (type: string) =>
        document.body.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
      fire('dragenter');
      fire('dragover');
      if (dropping) fire('drop');
    },
    [forms, files, drop] as const,
  );
}

test.describe('links dropped onto the window', () => {
  const cases = [
    {
      name: 'one link reaches the new-download dialog through the batch buffer',
      forms: { 'text/uri-list': 'https://files.example.com/one.iso' },
      batch: [],
      newDownloadOpen: 'true',
      batchOpen: 'false',
      dialogLink: 'https://files.example.com/one.iso',
    },
    {
      name: 'two links open the batch-import dialog',
      forms: { 'text/uri-list': '# two\r\nhttps://files.example.com/one.iso\r\nhttps://mirror.example.org/two.zip' },
      batch: ['https://files.example.com/one.iso', 'https://mirror.example.org/two.zip'],
      newDownloadOpen: 'false',
      batchOpen: 'true',
      dialogLink: null,
    },
  ];
  for (const { name, forms, batch, newDownloadOpen, batchOpen, dialogLink } of cases) {
    test(name, async ({ page }) => {
      const errors = collectPageErrors(page);
      await openWith(page, intakePage);
      await dragOver(page, forms, { drop: false });
      await expect(page.getByTestId('drop-overlay')).toBeVisible();
      await expect(page.getByTestId('drop-overlay')).toContainText('Drop to download');
      await dragOver(page, forms);
      await expect(page.getByTestId('drop-overlay')).toBeHidden();
      await expect(page.getByTestId('intake-nonce')).toHaveText('1');
      if (batchOpen === 'true') {
        // The batch dialog took the buffer as it opened and lists its links.
        const rows = page.locator('[data-batch-row] bdi[title]');
        await expect
          .poll(() => rows.evaluateAll((names) => names.map((name) => name.getAttribute('title'))))
          .toEqual(batch);
        await expect(page.getByTestId('batch-links')).toHaveText('[]');
      } else {
        await expect(page.getByTestId('batch-links')).toHaveText(JSON.stringify(batch));
      }
      await expect(page.getByTestId('new-download-open')).toHaveText(newDownloadOpen);
      await expect(page.getByTestId('batch-open')).toHaveText(batchOpen);
      if (dialogLink !== null) await expect(page.locator('#url')).toHaveValue(dialogLink);
      expect(errors).toEqual([]);
    });
  }

  test('local files without links say "No URLs found" and open nothing', async ({ page }) => {
    const warnings: string[] = [];
    page.on('console', (message) => {
      if (message.type() === 'warning') warnings.push(message.text());
    });
    await openWith(page, intakePage);
    await dragOver(page, {}, { files: 2 });
    await expect(page.getByText('No URLs found')).toBeVisible();
    await expect(page.getByTestId('drop-overlay')).toBeHidden();
    await expect(page.getByTestId('intake-nonce')).toHaveText('0');
    expect(warnings.some((text) => text.includes('drop produced no URLs'))).toBe(true);
  });

  test('Escape hides the overlay of a drag the system abandoned', async ({ page }) => {
    await openWith(page, intakePage);
    await dragOver(page, { 'text/plain': 'https://files.example.com/one.iso' }, { drop: false });
    await expect(page.getByTestId('drop-overlay')).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(page.getByTestId('drop-overlay')).toBeHidden();
    await expect(page.getByTestId('intake-nonce')).toHaveText('0');
  });
});

test('importing five entries of which two fail queues three and tells both counts', async ({ page }) => {
  const good = (n: number) => ({
    url: `https://files.example.com/${n}.iso`,
    filename: `${n}.iso`,
    destination: '/home/tester/Downloads',
    status: 'paused',
    size: null,
    queue_id: '00000000-0000-0000-0000-000000000000',
  });
  const file = JSON.stringify({
    version: '1.0',
    exportedAt: '2026-12-14T15:04:05.123Z',
    downloads: [good(1), { ...good(2), destination: 'Downloads' }, good(3), { ...good(4), url: null }, good(5)],
    queues: [],
  });
  await addFakeHost(page, (control) => {
    const fake = control as FakeControl & { respond(command: string, script: unknown): void };
    fake.respond('host:dialog.open', { value: ['/home/tester/corvantile-export.json'] });
    fake.respond('add_download', (args: { url: string }) => ({
      value: {
        id: `7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d4${args.url.slice(-5, -4)}`,
        url: args.url,
        final_url: null,
        filename: args.url.slice(-5),
        destination: '/home/tester/Downloads',
        size: null,
        downloaded: 0,
        status: 'queued',
        segments: [],
        queue_id: '00000000-0000-0000-0000-000000000000',
        category_id: null,
        color: null,
        error: null,
        speed_limit: null,
        created_at: '2026-12-14T15:04:05Z',
        completed_at: null,
        retry_count: 0,
        cookies: null,
      },
    }));
  });
  await page.addInitScript(
    (text) => (window as unknown as FakeWindow).__CORVANTILE_FAKE__.respond('host:fs.read_text', { value: text }),
    file,
  );
  await page.goto(product);
  await page.getByRole('button', { name: 'Tools' }).click();
  await page.getByRole('menuitem', { name: 'Import data' }).click();
  await expect(page.getByText('Imported 3 download(s)')).toBeVisible();
  await expect(page.getByText('2 download(s) could not be imported')).toBeVisible();
  expect(await callsOf(page, 'add_download')).toEqual(
    [1, 3, 5].map((n) => ({
      url: `https://files.example.com/${n}.iso`,
      destination: '/home/tester/Downloads',
      queue_id: '00000000-0000-0000-0000-000000000000',
      start_later: true,
    })),
  );
});

// Needs the confirmation dialog, which the root still holds as an empty placeholder.
test('reset deletes the other queues, clears the back end, and its removed keys stay absent across status events before the reload', async ({
  page,
}) => {
  const night = {
    id: '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30',
    name: 'Night',
    color: '#4f7cff',
    icon: null,
    max_concurrent: 2,
    speed_limit: null,
    segment_count: null,
    schedule: null,
    post_action: 'none',
    created_at: '2024-05-01T09:30:00Z',
  };
  await withFakeHost(page, { dev_mode: true });
  await page.addInitScript(
    ([queue, listed]) => {
      // The reloaded page's own start may write its (empty) lists again; what the reset left is read before it.
      (window as unknown as { keysAtStart: string[] }).keysAtStart = Object.keys(window.localStorage);
      if (window.sessionStorage.getItem('seeded')) return;
      window.sessionStorage.setItem('seeded', '1');
      window.localStorage.setItem(
        'corvantile-queues',
        JSON.stringify({ state: { queues: [[queue.id, queue]], selectedQueueId: null }, version: 0 }),
      );
      (window as unknown as FakeWindow).__CORVANTILE_FAKE__.respond('get_downloads', { value: listed });
    },
    [night, downloadsAnswer] as const,
  );
  await open(page, product);
  await page.getByRole('button', { name: 'Tools' }).click();
  await page.getByRole('menuitem', { name: 'Reset all data' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Reset everything' }).click();
  await expect(page.getByText('All data cleared. Reloading…')).toBeVisible();
  const reloaded = page.waitForEvent('load');
  // One round trip reads the calls and sends the status events: the page reloads a moment after its toast, and on
  // a loaded machine a round trip each lost the race to the reload.
  const calls = await page.evaluate(
    (events) => {
      const fake = (window as unknown as FakeWindow).__CORVANTILE_FAKE__;
      const made = fake.calls.filter(
        (call) => call.command === 'delete_queue' || call.command === 'clear_all_downloads',
      );
      for (const [id, status] of events)
        fake.emit('download-status', { type: 'DownloadStatusChanged', payload: { id, status, error: null } });
      return made;
    },
    [
      [downloadsAnswer[0]?.id, 'paused'],
      [downloadsAnswer[1]?.id, 'downloading'],
    ] as const,
  );
  expect(calls).toEqual([
    { command: 'delete_queue', args: { id: night.id } },
    { command: 'clear_all_downloads', args: {} },
  ]);
  await reloaded;
  const keys = await page.evaluate(() => (window as unknown as { keysAtStart: string[] }).keysAtStart);
  for (const key of [
    'corvantile-downloads',
    'corvantile-categories',
    'corvantile-queues',
    'corvantile-settings',
    'corvantile-ui',
  ])
    expect(keys).not.toContain(key);
});

test('Start all starts the shown queues in turn and goes on past one that fails', async ({ page }) => {
  const queue = (n: number, name: string) => ({
    id: `3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a3${n}`,
    name,
    color: '#4f7cff',
    icon: null,
    max_concurrent: 2,
    speed_limit: null,
    segment_count: null,
    schedule: null,
    post_action: 'none',
    created_at: '2024-05-01T09:30:00Z',
  });
  const queues = [queue(1, 'Morning'), queue(2, 'Noon'), queue(3, 'Night')];
  const listed = queues.map((entry, n) => ({
    ...downloadsAnswer[0],
    id: `7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d4${n}`,
    status: 'paused',
    queue_id: entry.id,
  }));
  await withFakeHost(page);
  await page.addInitScript(
    ([held, answer, failing]) => {
      window.localStorage.setItem(
        'corvantile-queues',
        JSON.stringify({
          state: { queues: held.map((entry) => [entry.id, entry]), selectedQueueId: null },
          version: 0,
        }),
      );
      const fake = (window as unknown as FakeWindow).__CORVANTILE_FAKE__;
      fake.respond('get_downloads', { value: answer });
      fake.respond('start_queue', (args: { id: string }) =>
        args.id === failing ? { error: 'Queue is busy' } : { value: null, delayMs: 20 },
      );
    },
    [queues, listed, queues[1]?.id] as const,
  );
  await open(page, product);
  await page.getByRole('button', { name: 'Start', exact: true }).click();
  await page.getByRole('menuitem', { name: 'Start all' }).click();
  await expect(page.getByText('Started queue "Night"')).toBeVisible();
  expect(await callsOf(page, 'start_queue')).toEqual(queues.map((entry) => ({ id: entry.id })));
  const toasts = await page
    .locator('[data-sonner-toast]')
    .evaluateAll((found) => found.map((toast) => [toast.getAttribute('data-type'), toast.textContent]));
  expect(toasts.sort()).toEqual([
    ['error', 'Could not start the queue'],
    ['success', 'Started queue "Morning"'],
    ['success', 'Started queue "Night"'],
  ]);
});

// The open menu's box once its opening animation has ended (a box read mid-animation is scaled).
async function menuAtRest(page: Page) {
  const menu = page.getByRole('menu');
  await menu.evaluate((element) =>
    Promise.all(element.getAnimations({ subtree: true }).map((animation) => animation.finished)),
  );
  return menu.boundingBox();
}

test.describe('the window in Arabic', () => {
  test('mirrors the frame: sidebar on the right, the toolbar reading from the right, menus opening from their start edge', async ({
    page,
  }) => {
    await openWith(page, product, { language: 'ar' });
    await expect(page.locator('html')).toHaveAttribute('dir', 'rtl');
    const toolbar = await page.getByRole('navigation', { name: arabic.shell?.toolbar }).boundingBox();
    const toggle = await page.getByRole('button', { name: arabic.shell?.collapseSidebar }).boundingBox();
    const settings = await page.getByRole('button', { name: arabic.shell?.settings }).boundingBox();
    expect(toolbar && Math.round(toolbar.x)).toBe(0);
    expect(toolbar && toolbar.width).toBeLessThan(1200 - 100);
    expect(toggle && settings && toggle.x).toBeGreaterThan((settings?.x ?? 0) + 400);
    const add = page.getByRole('button', { name: arabic.common?.add, exact: true });
    await add.click();
    const trigger = await add.boundingBox();
    const menu = await menuAtRest(page);
    expect(menu && trigger && Math.abs(menu.x + menu.width - (trigger.x + trigger.width))).toBeLessThan(2);
  });

  test('in English the sidebar is on the left and menus open from the left edge', async ({ page }) => {
    await openWith(page, product);
    const toolbar = await page.getByRole('navigation', { name: 'Main toolbar' }).boundingBox();
    expect(toolbar && toolbar.x).toBeGreaterThan(100);
    const add = page.getByRole('button', { name: 'Add', exact: true });
    await add.click();
    const trigger = await add.boundingBox();
    const menu = await menuAtRest(page);
    expect(menu && trigger && Math.abs(menu.x - trigger.x)).toBeLessThan(2);
  });
});

test('the language picker ticks the language in use when none is set, and Arabic turns the window right to left', async ({
  page,
}) => {
  await page.addInitScript(() => Object.defineProperty(navigator, 'languages', { get: () => ['fr-CA', 'en'] }));
  await openWith(page, product, { language: '' });
  await page.getByRole('button', { name: 'Langue', exact: true }).click();
  const picker = page.getByRole('dialog');
  await expect(picker.getByRole('button', { name: 'Français' })).toHaveAttribute('aria-current', 'true');
  await expect(picker.getByRole('button', { name: 'English' })).not.toHaveAttribute('aria-current');
  await picker.getByRole('button', { name: 'العربية' }).click();
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await expect(page.locator('html')).toHaveAttribute('dir', 'rtl');
  await expect
    .poll(
      async () =>
        ((await callsOf(page, 'update_settings')).at(-1) as { settings?: { language?: string } } | undefined)?.settings
          ?.language,
    )
    .toBe('ar');
});

test.describe('the title strip', () => {
  const onMac = (page: Page) =>
    page.addInitScript(() => Object.defineProperty(navigator, 'platform', { get: () => 'MacIntel' }));

  test('inside the program on a Mac it sits above the content, which starts 28 px lower', async ({ page }) => {
    await onMac(page);
    await openWith(page, product);
    await expect(page.locator('#titlebar')).toHaveText('Corvantile Downloader');
    const toolbar = await page.getByRole('navigation', { name: 'Main toolbar' }).boundingBox();
    expect(toolbar && Math.round(toolbar.y)).toBe(29);
  });

  test('a Mac browser outside the program draws none', async ({ page }) => {
    await onMac(page);
    await page.goto(product);
    await expect(page.getByRole('navigation', { name: 'Main toolbar' })).toBeVisible();
    await expect(page.locator('#titlebar')).toHaveCount(0);
  });
});

test.describe('the developer console split', () => {
  const consoleShare = (page: Page) =>
    page.locator('[data-panel-id="dev-console"]').evaluate((panel) => Number(panel.getAttribute('data-panel-size')));

  test('is absent without developer mode', async ({ page }) => {
    await openWith(page, product);
    await expect(page.locator('[data-panel-resize-handle-id]')).toHaveCount(0);
    await expect(page.locator('[data-panel-id="dev-console"]')).toHaveCount(0);
    const group = await page.locator('[data-panel-group]').boundingBox();
    const downloads = await page.locator('[data-panel-id="downloads"]').boundingBox();
    expect(downloads && group && downloads.height).toBe(group?.height);
  });

  test('starts at 30 %, stays at its minimum above half of it, snaps shut below, and forgets it all on reload', async ({
    page,
  }) => {
    await openWith(page, product, { dev_mode: true });
    await expect.poll(() => consoleShare(page)).toBe(30);
    const handle = page.locator('[data-panel-resize-handle-id]');
    const group = await page.locator('[data-panel-group]').boundingBox();
    if (!group) throw new Error('no split');
    const dragTo = async (consolePercent: number) => {
      const box = await handle.boundingBox();
      if (!box) throw new Error('no handle');
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width / 2, group.y + (group.height * (100 - consolePercent)) / 100, {
        steps: 8,
      });
      await page.mouse.up();
    };
    await dragTo(75);
    await expect.poll(() => consoleShare(page)).toBe(60);
    await dragTo(7);
    await expect.poll(() => consoleShare(page)).toBe(10);
    await dragTo(3);
    await expect.poll(() => consoleShare(page)).toBe(0);
    await page.reload();
    await expect.poll(() => consoleShare(page)).toBe(30);
  });
});

test('the developer tools open through the program, and its refusal shows', async ({ page }) => {
  await openWith(page, product, { dev_mode: true });
  await page.keyboard.press('Control+Alt+d');
  await expect(page.getByText('DevTools shown or hidden')).toBeVisible();
  await page.evaluate(() =>
    (window as unknown as FakeWindow).__CORVANTILE_FAKE__.respond('host:webview.toggle_devtools', {
      error: 'Host operation webview.toggle_devtools is not allowed',
    }),
  );
  await page.getByRole('button', { name: 'Tools' }).click();
  await page.getByRole('menuitem', { name: 'Open DevTools' }).click();
  await expect(page.getByText('Could not show or hide DevTools')).toBeVisible();
  expect(await callsOf(page, 'host:webview.toggle_devtools')).toHaveLength(2);
});

test('every button of the window, its menus and pickers has an accessible name', async ({ page }) => {
  await openWith(page, product, { dev_mode: true });
  // A modal picker hides the rest of the page from assistive technology: each popup is checked on its own.
  const expectAllNamed = async (scope: Page | Locator) => {
    for (const control of await scope.locator('button, [role="button"], [role="menuitem"]').all())
      await expect(control).toHaveAccessibleName(/\S/);
  };
  await expectAllNamed(page);
  for (const [trigger, popup] of [
    ['Tools', 'menu'],
    ['Add', 'menu'],
    ['Appearance', 'dialog'],
    ['Language', 'dialog'],
  ] as const) {
    await page.getByRole('button', { name: trigger, exact: true }).click();
    await expect(page.getByRole(popup)).toBeVisible();
    await expectAllNamed(page.getByRole(popup));
    await page.keyboard.press('Escape');
    await expect(page.getByRole(popup)).toHaveCount(0);
  }
});
