import { expect, test } from '@playwright/test';
import { callsOf, downloadRecord, holdAnswers, idOf, openWithDownloads, row, toast } from './downloads-page';
import { fakeDefaultQueue, fakeSettings } from '../src/testing/fake-host';
import { collectPageErrors } from './page-errors';

// One row per status: what it shows and what its one button is.
const statusTable = [
  { status: 'pending', badge: 'Pending', icon: 'pending', button: 'Start', progress: false },
  { status: 'queued', badge: 'Queued', icon: 'queued', button: 'Start', progress: false },
  { status: 'downloading', badge: 'Downloading', icon: 'downloading', button: 'Pause', progress: true },
  { status: 'paused', badge: 'Paused', icon: 'paused', button: 'Resume', progress: true },
  { status: 'completed', badge: 'Completed', icon: 'completed', button: 'Open folder', progress: false },
  { status: 'failed', badge: 'Failed', icon: 'failed', button: 'Retry', progress: false },
  { status: 'cancelled', badge: 'Cancelled', icon: 'cancelled', button: 'Download again', progress: false },
  { status: 'deleted', badge: 'Deleted', icon: 'deleted', button: null, progress: false },
] as const;

test('each status shows its badge, icon, progress and action button, from one table', async ({ page }) => {
  const errors = collectPageErrors(page);
  await openWithDownloads(
    page,
    statusTable.map((entry, position) =>
      downloadRecord(position + 1, {
        status: entry.status,
        error: entry.status === 'failed' ? 'Server said 503' : null,
      }),
    ),
    { file_exists: { value: true } },
  );
  for (const [position, entry] of statusTable.entries()) {
    const item = row(page, position + 1);
    await expect(item.locator('[data-status-badge]')).toHaveText(entry.badge);
    await expect(item.locator(`[data-status-icon="${entry.icon}"]`)).toBeVisible();
    await expect(item.locator('[role="progressbar"]')).toHaveCount(entry.progress ? 1 : 0);
    if (entry.button) await expect(item.locator('[data-row-action]')).toHaveAccessibleName(entry.button);
    else await expect(item.locator('[data-row-action]')).toHaveCount(0);
  }
  await expect(row(page, 6).locator('[data-info-line]')).toContainText('Server said 503');
  expect(errors).toEqual([]);
});

test('an unknown size shows a sweeping bar while running, a still one while paused, and only the bytes done', async ({
  page,
}) => {
  await openWithDownloads(page, [
    downloadRecord(1, { status: 'downloading', size: null }),
    downloadRecord(2, { status: 'paused', size: null }),
  ]);
  await expect(row(page, 1).locator('[data-indeterminate] .animate-indeterminate')).toHaveCount(1);
  await expect(row(page, 2).locator('[data-indeterminate] .animate-indeterminate')).toHaveCount(0);
  await expect(row(page, 2).locator('[data-info-line]')).toHaveText('512 KB');
});

test('a stream shows the name of the MP4 it becomes until it completes, in its row and the sidebar', async ({
  page,
}) => {
  const stream = 'https://media.example.com/live/master.m3u8';
  await openWithDownloads(page, [
    // added with "Download later", and imported: the back end names the .ts it writes
    downloadRecord(1, { url: stream, filename: 'video.ts', status: 'queued', size: null }),
    downloadRecord(2, { url: stream, filename: 'Lecture 4.ts', status: 'downloading', size: null }),
    // a remux that failed leaves the .ts as the finished file
    downloadRecord(3, { url: stream, filename: 'kept.ts', status: 'completed' }),
    downloadRecord(4, { url: 'https://files.example.com/clip.ts', filename: 'clip.ts', status: 'queued' }),
  ]);
  const names = ['video.mp4', 'Lecture 4.mp4', 'kept.ts', 'clip.ts'];
  for (const [position, name] of names.entries())
    await expect(row(page, position + 1).locator('[data-filename]')).toHaveText(name);
  await expect(page.getByTestId('active-download')).toContainText('Lecture 4.mp4');
});

test('a refused pause or start puts the status back and says so', async ({ page }) => {
  await openWithDownloads(page, [
    downloadRecord(1, { status: 'downloading' }),
    downloadRecord(2, { status: 'queued' }),
  ]);
  const refusePause = await holdAnswers(page, 'pause_download', { error: 'refused' });
  const refuseResume = await holdAnswers(page, 'resume_download', { error: 'refused' });
  await row(page, 1).locator('[data-row-action]').click();
  await expect(row(page, 1)).toHaveAttribute('data-status', 'paused');
  await refusePause();
  await expect(row(page, 1)).toHaveAttribute('data-status', 'downloading');
  await expect(toast(page, 'Could not pause the download')).toBeVisible();

  await row(page, 2).locator('[data-row-action]').click();
  await expect(row(page, 2)).toHaveAttribute('data-status', 'downloading');
  await refuseResume();
  await expect(row(page, 2)).toHaveAttribute('data-status', 'queued');
  await expect(toast(page, 'Could not resume the download')).toBeVisible();
});

test('the speed-limit field applies whole KB/s, ignores what is no number, and a refusal restores the old limit', async ({
  page,
}) => {
  await openWithDownloads(page, [downloadRecord(1, { status: 'downloading', speed_limit: 8192 })], {
    update_download: { error: 'refused' },
  });
  await row(page, 1).locator('[data-filename]').click();
  const field = row(page, 1).getByLabel('Speed limit');
  await expect(field).toHaveValue('8');
  // Typed key by key, Apply pressed with the mouse and with Enter in the field.
  for (const text of ['-5', 'abc']) {
    await field.selectText();
    await page.keyboard.type(text);
    await expect(field).toHaveValue(text);
    await row(page, 1).getByRole('button', { name: 'Apply' }).click();
    await field.press('Enter');
  }
  await expect(row(page, 1).locator('[data-speed-chip]')).toHaveText('8 KB/s');
  expect(await callsOf(page, 'update_download')).toEqual([]);
  await expect(page.locator('[data-sonner-toast]')).toHaveCount(0);
  await field.selectText();
  await page.keyboard.type('12.7');
  await field.press('Enter');
  await expect(toast(page, 'Could not change the speed limit')).toBeVisible();
  expect(await callsOf(page, 'update_download')).toEqual([{ id: idOf(1), updates: { speed_limit: 12 * 1024 } }]);
  await expect(field).toHaveValue('8');
  await expect(row(page, 1).locator('[data-speed-chip]')).toHaveText('8 KB/s');
});

test('moving to a queue the back end refuses gives the old queue back, from the row menu and the selection toolbar', async ({
  page,
}) => {
  const other = { ...fakeDefaultQueue, id: '00000000-0000-4000-8000-0000000000bb', name: 'Night', color: '#ff0000' };
  await openWithDownloads(
    page,
    [downloadRecord(1), downloadRecord(2)],
    { update_download: { error: 'Queue not found' } },
    { queues: [fakeDefaultQueue, other] },
  );
  await row(page, 1).getByRole('button', { name: 'More actions' }).click();
  await page.getByRole('menuitem', { name: 'Move to queue' }).click();
  await page.getByRole('menuitem', { name: 'Night' }).click();
  await expect(toast(page, 'Could not move 1 download(s) to the queue')).toBeVisible();
  await expect(row(page, 1).locator('span.w-1')).toHaveCSS('background-color', 'rgb(73, 171, 132)');

  await row(page, 2).getByRole('button', { name: 'More actions' }).click();
  await page.getByRole('menuitem', { name: 'Select', exact: true }).click();
  await page.locator('[data-selection-toolbar]').getByRole('button', { name: 'Move to queue' }).click();
  await page.getByRole('menuitem', { name: 'Night' }).click();
  await expect.poll(() => callsOf(page, 'update_download')).toHaveLength(2);
  expect((await callsOf(page, 'update_download'))[1]).toEqual({ id: idOf(2), updates: { queue_id: other.id } });
  await expect(row(page, 2).locator('span.w-1')).toHaveCSS('background-color', 'rgb(73, 171, 132)');
});

test('a row dragged 15 px onto a queue target moves it there; Escape ends a drag without a move', async ({ page }) => {
  const other = { ...fakeDefaultQueue, id: '00000000-0000-4000-8000-0000000000bb', name: 'Night', color: '#ff0000' };
  await openWithDownloads(page, [downloadRecord(1), downloadRecord(2)], {}, { queues: [fakeDefaultQueue, other] });
  await page.evaluate((queueId) => {
    for (const [top, value] of [
      [300, `queue:${queueId}`],
      [360, 'category:Nowhere'],
    ] as const) {
      const target = document.createElement('div');
      target.dataset.rowDrop = value;
      Object.assign(target.style, {
        position: 'fixed',
        left: '700px',
        top: `${top}px`,
        width: '200px',
        height: '40px',
        zIndex: '100',
      });
      document.body.append(target);
    }
  }, other.id);
  const start = await row(page, 1).locator('[data-filename]').boundingBox();
  if (!start) throw new Error('no row');
  const drag = async (to: { x: number; y: number }, escape = false) => {
    await page.mouse.move(start.x + 5, start.y + 5);
    await page.mouse.down();
    await page.mouse.move(start.x + 15, start.y + 10, { steps: 2 });
    await expect(page.locator('[data-row-drag-badge]')).toHaveCount(0);
    await page.mouse.move(to.x, to.y, { steps: 6 });
    await expect(page.locator('[data-row-drag-badge]')).toHaveText('file-00001.bin');
    await expect(row(page, 1)).toHaveCSS('opacity', '0.5');
    if (escape) await page.keyboard.press('Escape');
    await page.mouse.up();
  };
  await drag({ x: 690, y: 295 }, true);
  await expect(page.locator('[data-row-drag-badge]')).toHaveCount(0);
  expect(await callsOf(page, 'update_download')).toEqual([]);

  await drag({ x: 690, y: 295 });
  await expect.poll(() => callsOf(page, 'update_download')).toEqual([{ id: idOf(1), updates: { queue_id: other.id } }]);
  await expect(toast(page, 'Moved to queue')).toBeVisible();
  await expect(row(page, 1).locator('span.w-1')).toHaveCSS('background-color', 'rgb(255, 0, 0)');
  await expect(row(page, 1).locator('[data-row-panel]')).toHaveCount(0);
});

test('the panel unfolds from nothing to its full height and folds away before it leaves the page', async ({ page }) => {
  // Records the height animations the page starts, whatever the machine's speed.
  await page.addInitScript(() => {
    const folds: string[] = [];
    (window as unknown as { folds: string[] }).folds = folds;
    const animate = Element.prototype.animate;
    Element.prototype.animate = function (this: Element, keyframes, options) {
      const frames = keyframes as Array<{ height?: string }>;
      if (Array.isArray(frames) && frames[0]?.height !== undefined)
        folds.push(frames.map((frame) => frame.height).join(' to '));
      return animate.call(this, keyframes, options);
    };
  });
  await openWithDownloads(page, [downloadRecord(1, { status: 'paused' })]);
  const folds = () => page.evaluate(() => (window as unknown as { folds: string[] }).folds);

  await row(page, 1).getByRole('button', { name: 'Show more' }).click();
  await expect(row(page, 1).locator('[data-row-panel]')).toBeVisible();
  const full = await row(page, 1)
    .locator('[data-row-panel]')
    .evaluate((panel) => `${Math.round(panel.getBoundingClientRect().height)}px`);
  expect(await folds()).toEqual([`0px to ${full}`]);

  await row(page, 1).getByRole('button', { name: 'Show less' }).click();
  await expect(row(page, 1).locator('[data-row-panel]')).toHaveCount(0);
  expect(await folds()).toEqual([`0px to ${full}`, `${full} to 0px`]);
});

test('a progress bar glides with one animation at a time, the next starting where the last had got to, and a step too small to see is drawn at once', async ({
  page,
}) => {
  // Each glide is held halfway as it starts, as a busy page would find it when the next value arrives.
  await page.addInitScript(() => {
    const animate = Element.prototype.animate;
    Element.prototype.animate = function (this: Element, keyframes, options) {
      const animation = animate.call(this, keyframes, options);
      animation.pause();
      animation.currentTime = 75;
      return animation;
    };
  });
  await openWithDownloads(page, [downloadRecord(1, { status: 'downloading' })]);
  const bar = row(page, 1).getByRole('progressbar');
  const fill = bar.locator('div');
  await expect(bar).toHaveAttribute('aria-valuenow', '50');
  const progress = (downloaded: number) =>
    page.evaluate(
      ([id, bytes]) =>
        (
          window as unknown as { __CORVANTILE_FAKE__: { emit(event: string, payload: unknown): void } }
        ).__CORVANTILE_FAKE__.emit('download-progress', {
          type: 'DownloadProgress',
          payload: { id, downloaded: bytes, total: 1048576, speed: 1024, eta: 10 },
        }),
      [idOf(1), downloaded] as const,
    );
  const glideStarts = () =>
    fill.evaluate((node) =>
      node.getAnimations().map((glide) => ({
        start:
          100 -
          Number(
            /translateX\(-([\d.]+)%\)/.exec(String((glide.effect as KeyframeEffect).getKeyframes()[0]?.transform))?.[1],
          ),
        progress: Number(glide.effect?.getComputedTiming().progress),
      })),
    );

  await progress(629146);
  await expect(bar).toHaveAttribute('aria-valuenow', '60');
  const [first] = await glideStarts();
  expect(first?.start).toBeCloseTo(50, 3);
  await progress(838861);
  await expect(bar).toHaveAttribute('aria-valuenow', '80');
  const glides = await glideStarts();
  expect(glides).toHaveLength(1);
  expect(glides[0]?.start).toBeCloseTo(50 + 10 * (first?.progress ?? Number.NaN), 3);

  // Once the glide has reached 80 %, a step too small to see is drawn at once, with no glide.
  await fill.evaluate((node) => node.getAnimations().forEach((glide) => glide.finish()));
  await progress(839861);
  const drawnShare = () =>
    fill.evaluate((node) => 100 - Number(/translateX\(-([\d.]+)%\)/.exec((node as HTMLElement).style.transform)?.[1]));
  await expect.poll(drawnShare).toBeCloseTo((100 * 839861) / 1048576, 3);
  expect(await glideStarts()).toEqual([]);
});

test('an unfolded panel follows its segments, and the row its totals', async ({ page }) => {
  const segments = [0, 1].map((index) => ({
    index,
    start: index * 524288,
    end: index * 524288 + 524287,
    downloaded: 0,
    complete: false,
  }));
  await openWithDownloads(page, [downloadRecord(1, { status: 'downloading', size: 1048576, downloaded: 0, segments })]);
  await row(page, 1).getByRole('button', { name: 'Show more' }).click();
  const panel = row(page, 1).locator('[data-row-panel]');
  await expect(panel).toContainText('0 B/512 KB');
  await page.evaluate((id) => {
    const fake = (window as unknown as { __CORVANTILE_FAKE__: { emitBatch(items: Array<[string, unknown]>): void } })
      .__CORVANTILE_FAKE__;
    fake.emitBatch([
      [
        'segment-progress',
        { type: 'SegmentProgress', payload: { downloadId: id, segmentIndex: 1, downloaded: 262144 } },
      ],
      [
        'download-progress',
        { type: 'DownloadProgress', payload: { id, downloaded: 262144, total: 1048576, speed: 1024, eta: 10 } },
      ],
    ]);
  }, idOf(1));
  await expect(panel).toContainText('256 KB/512 KB');
  await expect(row(page, 1).getByRole('progressbar').first()).toHaveAttribute('aria-valuenow', '25');
});

for (const [language, folded] of [
  ['en', 'none'],
  ['ar', '180deg'],
] as const) {
  test(`the expand chevron points along the text while folded and down once unfolded (${language})`, async ({
    page,
  }) => {
    await openWithDownloads(page, [downloadRecord(1)], { get_settings: { value: { ...fakeSettings, language } } });
    const toggle = row(page, 1).locator('button[aria-expanded]:not([aria-haspopup])');
    const turn = () => toggle.locator('svg').evaluate((svg) => getComputedStyle(svg).rotate);
    await expect(toggle).toHaveAttribute('aria-expanded', 'false');
    await expect.poll(turn).toBe(folded);
    await toggle.click();
    await expect(toggle).toHaveAttribute('aria-expanded', 'true');
    expect(await turn()).toBe('none');
  });
}

test('with the automatic appearance the page follows the system turning dark and light while it runs', async ({
  page,
}) => {
  await page.emulateMedia({ colorScheme: 'light' });
  await openWithDownloads(page, [downloadRecord(1)]);
  const root = page.locator('html');
  await expect(root).toHaveClass(/\blight\b/);
  await page.emulateMedia({ colorScheme: 'dark' });
  await expect(root).toHaveClass(/\bdark\b/);
  await page.emulateMedia({ colorScheme: 'light' });
  await expect(root).toHaveClass(/\blight\b/);
});

test('a stream renamed by its remux as it completes shows the new name and checks its file under it', async ({
  page,
}) => {
  const stream = downloadRecord(1, { status: 'downloading', filename: 'multi.ts', size: null, downloaded: 4096 });
  await openWithDownloads(page, [stream, downloadRecord(2, { status: 'completed', filename: 'kept.ts' })]);
  // Only the remuxed files are on disk.
  await page.evaluate(() => {
    const fake = (window as unknown as { __CORVANTILE_FAKE__: { respond(command: string, script: unknown): void } })
      .__CORVANTILE_FAKE__;
    fake.respond('file_exists', (args: { path: string }) => ({ value: args.path.endsWith('.mp4') }));
  });
  await expect(row(page, 2)).toContainText('Moved');

  const completed = {
    ...stream,
    status: 'completed',
    filename: 'multi.mp4',
    size: 8192,
    downloaded: 8192,
    completed_at: '2026-12-15T05:13:06Z',
  };
  const renamed = downloadRecord(2, { status: 'completed', filename: 'kept.mp4' });
  await page.evaluate(
    ([record, other, id]) => {
      const fake = (window as unknown as { __CORVANTILE_FAKE__: { emitBatch(items: Array<[string, unknown]>): void } })
        .__CORVANTILE_FAKE__;
      fake.emitBatch([
        ['download-updated', { type: 'DownloadUpdated', payload: { download: record } }],
        ['download-status', { type: 'DownloadStatusChanged', payload: { id, status: 'completed', error: null } }],
        ['download-updated', { type: 'DownloadUpdated', payload: { download: other } }],
      ]);
    },
    [completed, renamed, idOf(1)] as const,
  );
  await expect(row(page, 1)).toHaveAttribute('data-status', 'completed');
  await expect(row(page, 1)).toContainText('multi.mp4');
  await expect(toast(page, 'multi.mp4')).toBeVisible();
  await expect(row(page, 2)).toContainText('kept.mp4');
  await expect(row(page, 2)).not.toContainText('Moved');
  await expect(row(page, 1)).not.toContainText('Moved');
  const asked = (await callsOf(page, 'file_exists')) as Array<{ path: string }>;
  expect(asked.map((call) => call.path).filter((path) => path.includes('multi'))).toEqual([
    '/home/tester/Downloads/multi.mp4',
  ]);
});
