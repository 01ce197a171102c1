import { expect, test, type Locator, type Page } from '@playwright/test';
import { downloadRecord, idOf, openWithDownloads, row } from './downloads-page';
import { fake } from './fake-host';

// Tooltips are drawn by the page: they say the control's current label, go when it is pressed, stay off its open
// menu and go with their control.
const tooltip = (page: Page) => page.locator('[role=tooltip]');
// Longer than a tooltip's wait, so that one that should not show has had its chance.
const pastTheWait = 1200;

async function restOn(page: Page, control: Locator): Promise<void> {
  const box = await control.boundingBox();
  if (!box) throw new Error('the control is not shown');
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 2 });
}

const statusEvent = (n: number, status: string) => ({
  type: 'DownloadStatusChanged',
  payload: { id: idOf(n), status, error: null },
});

test("a row button's tooltip follows its label, goes when pressed and comes back only on a new rest", async ({
  page,
}) => {
  await openWithDownloads(page, [downloadRecord(1, { status: 'paused' })]);
  const button = row(page, 1).locator('[data-row-action]');
  await restOn(page, button);
  await expect(tooltip(page)).toHaveText('Resume');

  // Resumed elsewhere (the menu, a queue) while the pointer rests on it.
  await fake(page).emit('download-status', statusEvent(1, 'downloading'));
  await expect(button).toHaveAccessibleName('Pause');
  await expect(tooltip(page)).toHaveText('Pause');

  await button.click();
  await expect(button).toHaveAccessibleName('Resume');
  await expect(tooltip(page)).toHaveCount(0);
  await page.waitForTimeout(pastTheWait);
  await expect(tooltip(page)).toHaveCount(0);

  await page.mouse.move(0, 0);
  await restOn(page, button);
  await expect(tooltip(page)).toHaveText('Resume');
});

test("a menu button's tooltip goes when its menu opens and stays off the menu", async ({ page }) => {
  await openWithDownloads(page, [downloadRecord(1, { status: 'queued' })]);
  const start = page.getByRole('navigation').getByRole('button', { name: 'Start', exact: true });
  await restOn(page, start);
  await expect(tooltip(page)).toHaveText('Start');

  await start.click();
  const startAll = page.getByRole('menuitem', { name: 'Start all' });
  await expect(startAll).toBeVisible();
  await expect(tooltip(page)).toHaveCount(0);
  // Back on the button while its menu is open: no tooltip comes over the menu.
  await restOn(page, startAll);
  await restOn(page, start);
  await page.waitForTimeout(pastTheWait);
  await expect(tooltip(page)).toHaveCount(0);
  const box = await startAll.boundingBox();
  const onTop = await page.evaluate(
    ([x, y]) => document.elementFromPoint(x ?? 0, y ?? 0)?.closest('[role=menuitem]')?.textContent ?? '',
    [(box?.x ?? 0) + (box?.width ?? 0) / 2, (box?.y ?? 0) + (box?.height ?? 0) / 2],
  );
  expect(onTop).toContain('Start all');
});

test.describe("a dialog button's tooltip goes with its dialog", () => {
  const link = 'https://files.example.com/iso/debian-12.iso';
  for (const [how, close] of [
    ['pressed', (later: Locator) => later.click()],
    ['closed with Escape', (later: Locator) => later.page().keyboard.press('Escape')],
  ] as const) {
    test(`when it is ${how}`, async ({ page }) => {
      await openWithDownloads(page, [], {
        probe_links: {
          value: [
            {
              url: link,
              final_url: null,
              filename: 'debian-12.iso',
              size: 4_194_304,
              content_type: null,
              resumable: true,
              error: null,
              requires_auth: false,
            },
          ],
        },
        add_download: { value: downloadRecord(1, { url: link, filename: 'debian-12.iso', status: 'queued' }) },
      });
      await page.keyboard.press('Control+n');
      await page.locator('#url').fill(link);
      const dialog = page.getByRole('dialog');
      await expect(dialog.getByTestId('file-panel')).toBeVisible();
      const later = dialog.getByRole('button', { name: 'Download later' });
      await expect(later).toBeEnabled();
      await restOn(page, later);
      await expect(tooltip(page)).toHaveText('Add to queue without starting');

      await close(later);
      await expect(dialog).toBeHidden();
      await expect(tooltip(page)).toHaveCount(0);
      await page.waitForTimeout(pastTheWait);
      await expect(tooltip(page)).toHaveCount(0);
    });
  }
});
