import { expect, test, type Page } from '@playwright/test';
import { downloadRecord, openWithDownloads, row } from './downloads-page';

const selectedCount = (page: Page) => page.locator('[data-download-item][data-selected]').count();
const toolbar = (page: Page) => page.locator('[data-selection-toolbar]');

// A failed test shows where the list stood: its scroll and size, the rows drawn, which row has the focus.
test.afterEach(async ({ page }, testInfo) => {
  if (testInfo.status === testInfo.expectedStatus) return;
  const geometry = await page
    .evaluate(() => {
      const list = document.querySelector<HTMLElement>('[data-download-list]');
      if (!list) return { list: 'absent' };
      const drawn = Array.from(list.querySelectorAll('[data-index]'), (item) =>
        Number(item.getAttribute('data-index')),
      );
      return {
        scrollTop: list.scrollTop,
        clientHeight: list.clientHeight,
        scrollHeight: list.scrollHeight,
        drawn: drawn.length > 0 ? [Math.min(...drawn), Math.max(...drawn), drawn.length] : [],
        focused: list.querySelector('[data-focused="true"]')?.getAttribute('data-download-item') ?? null,
        active: document.activeElement?.outerHTML.slice(0, 120) ?? null,
      };
    })
    .catch((error: unknown) => ({ unreadable: String(error) }));
  await testInfo.attach('list geometry', { body: JSON.stringify(geometry, null, 2), contentType: 'text/plain' });
});

test('10,000 rows driven by the keyboard alone', async ({ page }) => {
  test.setTimeout(90_000);
  const rows = Array.from({ length: 10_000 }, (_unused, position) => downloadRecord(position + 1));
  await openWithDownloads(page, rows);
  const list = page.getByRole('list', { name: 'Downloads' });
  await expect(row(page, 1)).toBeVisible({ timeout: 30_000 });
  expect(await page.locator('[data-download-item]').count()).toBeLessThan(40);
  await list.focus();

  await page.keyboard.press('ArrowUp');
  await expect(row(page, 10_000)).toHaveAttribute('data-focused', 'true');
  await expect(row(page, 10_000)).toBeInViewport({ ratio: 1 });
  await page.keyboard.press('ArrowDown');
  await expect(row(page, 10_000)).toHaveAttribute('data-focused', 'true');

  await page.keyboard.press('Home');
  await expect(row(page, 1)).toBeInViewport({ ratio: 1 });
  await page.keyboard.press('ArrowDown');
  await expect(row(page, 2)).toHaveAttribute('data-focused', 'true');
  await page.keyboard.press('Space');
  await page.keyboard.press('Shift+ArrowDown');
  await page.keyboard.press('Shift+ArrowDown');
  await expect(toolbar(page)).toContainText('3 selected');
  for (const n of [2, 3, 4]) await expect(row(page, n)).toHaveAttribute('data-selected', 'true');

  await page.keyboard.press('End');
  await expect(row(page, 10_000)).toBeInViewport({ ratio: 1 });
  await page.keyboard.press('Control+a');
  await expect(toolbar(page)).toContainText('10000 selected');
  await page.keyboard.press('Escape');
  await expect(toolbar(page)).toHaveCount(0);

  await page.keyboard.press('Space');
  await expect(row(page, 1)).toHaveAttribute('data-selected', 'true');
  await expect(row(page, 1)).toHaveAttribute('data-focused', 'true');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Shift+ArrowDown');
  await page.keyboard.press('Delete');
  const dialog = page.getByRole('alertdialog');
  await expect(dialog).toContainText('Remove download');
  await expect(dialog).toContainText('file-00003.bin');
  await page.keyboard.press('Escape');
  await expect(dialog).toBeHidden();
  await expect(row(page, 3)).toBeVisible();
});

test('a key pressed on a control inside a row belongs to that control; Delete removes the row holding it', async ({
  page,
}) => {
  await openWithDownloads(page, [
    downloadRecord(1, { status: 'downloading' }),
    downloadRecord(2, { status: 'downloading' }),
    downloadRecord(3),
  ]);
  await expect(row(page, 3)).toBeVisible();

  await row(page, 1).locator('[data-row-action]').focus();
  await page.keyboard.press('Space');
  await expect(row(page, 1)).toHaveAttribute('data-status', 'paused');
  expect(await selectedCount(page)).toBe(0);

  await row(page, 2).getByRole('button', { name: 'Show more' }).focus();
  await page.keyboard.press('Space');
  await expect(row(page, 2).locator('[data-row-panel]')).toBeVisible();
  expect(await selectedCount(page)).toBe(0);

  // Row 1 selected from the list itself; then row 3's box is ticked with Space on it.
  await page.getByRole('list', { name: 'Downloads' }).focus();
  await page.keyboard.press('Space');
  await expect(row(page, 1)).toHaveAttribute('data-selected', 'true');
  await row(page, 3).getByRole('checkbox').focus();
  await page.keyboard.press('Space');
  await expect(row(page, 3)).toHaveAttribute('data-selected', 'true');
  await expect(row(page, 1)).toHaveAttribute('data-selected', 'true');
  expect(await selectedCount(page)).toBe(2);

  // The list's focus is on row 1, the keyboard's on row 2's button.
  await row(page, 2).locator('[data-row-action]').focus();
  await page.keyboard.press('Delete');
  const dialog = page.getByRole('alertdialog');
  await expect(dialog).toContainText('file-00002.bin');
  await page.keyboard.press('Escape');
  await expect(dialog).toBeHidden();
  expect(await selectedCount(page)).toBe(2);
});

// Presses at `from` and drags to `to` as a hand does, through `via` when given: the selection toolbar that the first
// selected row brings in moves the list down under the held pointer, and the band must still end at `to` as it was
// on the screen when the drag began.
async function bandFrom(
  page: Page,
  from: { x: number; y: number },
  to: { x: number; y: number },
  { shift = false, via }: { shift?: boolean; via?: { x: number; y: number } } = {},
) {
  if (shift) await page.keyboard.down('Shift');
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  if (via) {
    await page.mouse.move(via.x, via.y, { steps: 8 });
    await expect(toolbar(page)).toBeVisible();
  }
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
  if (shift) await page.keyboard.up('Shift');
}

async function pointIn(page: Page, n: number, share: number): Promise<{ x: number; y: number }> {
  const box = await row(page, n).boundingBox();
  if (!box) throw new Error(`row ${n} is not laid out`);
  return { x: box.x + 40, y: box.y + box.height * share };
}

test('a rubber band selects the rows it spans, Shift adds, and a click on free space clears', async ({ page }) => {
  await page.setViewportSize({ width: 1000, height: 900 });
  await openWithDownloads(
    page,
    Array.from({ length: 5 }, (_unused, position) => downloadRecord(position + 1)),
  );
  const last = await row(page, 5).boundingBox();
  if (!last) throw new Error('rows are not laid out');
  const below = { x: last.x + 300, y: last.y + last.height + 120 };

  // The toolbar comes in once row 5 is swept, and the rows slide down under the pointer on its way to row 3.
  await bandFrom(page, below, await pointIn(page, 3, 0.5), { via: await pointIn(page, 5, 0.5) });
  await expect(toolbar(page)).toContainText('3 selected');
  for (const n of [3, 4, 5]) await expect(row(page, n)).toHaveAttribute('data-selected', 'true');

  await page.mouse.click(below.x, below.y);
  await expect(toolbar(page)).toHaveCount(0);

  await row(page, 1)
    .locator('[data-filename]')
    .click({ modifiers: ['Shift'] });
  await expect(toolbar(page)).toContainText('1 selected');
  await bandFrom(page, below, await pointIn(page, 5, 0.2), { shift: true });
  await expect(toolbar(page)).toContainText('2 selected');
  for (const n of [1, 5]) await expect(row(page, n)).toHaveAttribute('data-selected', 'true');
  await page.keyboard.down('Shift');
  await page.mouse.click(below.x, below.y);
  await page.keyboard.up('Shift');
  await expect(toolbar(page)).toContainText('2 selected');

  // a press on a row never starts a band
  await page.mouse.click(below.x, below.y);
  const first = await row(page, 1).boundingBox();
  if (!first) throw new Error('no first row');
  await bandFrom(page, { x: first.x + 300, y: first.y + 20 }, await pointIn(page, 5, 0.5));
  expect(await selectedCount(page)).toBe(0);
});

test('a band held above the list scrolls it up to the top and keeps selecting', async ({ page }) => {
  await page.setViewportSize({ width: 1000, height: 700 });
  await openWithDownloads(
    page,
    Array.from({ length: 60 }, (_unused, position) => downloadRecord(position + 1)),
  );
  const list = page.getByRole('list', { name: 'Downloads' });
  await list.focus();
  await page.keyboard.press('End');
  await expect(row(page, 60)).toBeInViewport();
  await page.keyboard.press('Escape');
  const box = await list.boundingBox();
  if (!box) throw new Error('no list');
  const scrollTop = () => list.evaluate((element) => element.scrollTop);
  const start = await scrollTop();
  expect(start).toBeGreaterThan(4000);
  // the list's start padding is free space along its whole height
  await page.mouse.move(box.x + 3, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + 3, Math.max(1, box.y - 40), { steps: 4 });
  await expect.poll(scrollTop, { timeout: 25_000 }).toBe(0);
  await page.mouse.up();
  await expect(toolbar(page)).toContainText('selected');
  const selected = Number((await toolbar(page).textContent())?.match(/(\d+) selected/)?.[1]);
  expect(selected).toBeGreaterThan(50);
});

// The gaps between the drawn rows, top to bottom, in whole pixels.
const rowGaps = (page: Page) =>
  page.locator('[data-download-list] [role="listitem"]').evaluateAll((items) => {
    const boxes = items.map((item) => item.getBoundingClientRect()).sort((a, b) => a.top - b.top);
    return [...new Set(boxes.slice(1).map((box, position) => Math.round(box.top - (boxes[position]?.bottom ?? 0))))];
  });

test('rows of both heights drawn while scrolling sit one gap apart, and an unfolded row pushes those below it', async ({
  page,
}) => {
  // Every third download is complete and has no progress bar: two row heights, met in turn all down the list.
  const rows = Array.from({ length: 600 }, (_unused, position) =>
    downloadRecord(position + 1, position % 3 === 0 ? { status: 'completed', downloaded: 1048576 } : {}),
  );
  await openWithDownloads(page, rows);
  const list = page.locator('[data-download-list]');
  await expect(page.locator('[data-download-item]').first()).toBeVisible();
  await expect.poll(() => rowGaps(page)).toEqual([6]);
  for (const share of [0.25, 0.5, 1, 0.75]) {
    await list.evaluate((element, to) => element.scrollTo({ top: to * element.scrollHeight }), share);
    await expect.poll(() => rowGaps(page)).toEqual([6]);
  }
  const unfold = page.locator('[data-download-item] button[aria-expanded="false"]:not([aria-haspopup])').first();
  const folded = await unfold.locator('xpath=ancestor::*[@role="listitem"]').boundingBox();
  await unfold.click();
  await expect
    .poll(
      async () =>
        (
          await page
            .locator('[data-download-item] button[aria-expanded="true"]')
            .locator('xpath=ancestor::*[@role="listitem"]')
            .boundingBox()
        )?.height,
    )
    .toBeGreaterThan((folded?.height ?? 0) + 20);
  await expect.poll(() => rowGaps(page)).toEqual([6]);
});
