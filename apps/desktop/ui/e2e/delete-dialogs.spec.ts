import { expect, test } from '@playwright/test';
import { fake } from './fake-host';
import { callsOf, downloadRecord, idOf, openWithDownloads, row, toast } from './downloads-page';
import { pageIdle } from './page-idle';

const removeFromMenu = async (page: import('@playwright/test').Page, n: number) => {
  await row(page, n).getByRole('button', { name: 'More actions' }).click();
  await page.getByRole('menuitem', { name: 'Remove' }).click();
};

test('an unfinished download: the parts note, no file choice, and Enter on the focused Cancel removes it', async ({
  page,
}) => {
  await openWithDownloads(page, [downloadRecord(1, { status: 'downloading' })]);
  await removeFromMenu(page, 1);
  const dialog = page.getByRole('alertdialog');
  await expect(dialog).toContainText('This download is not complete.');
  await expect(dialog).toContainText('Temporary download parts will be cleaned up automatically.');
  await expect(dialog.getByRole('checkbox')).toHaveCount(0);
  await expect(dialog.getByRole('button', { name: 'Cancel' })).toBeFocused();
  await page.mouse.click(5, 5);
  await expect(dialog).toBeVisible();
  await page.keyboard.press('Enter');
  await expect(dialog).toBeHidden();
  await expect(row(page, 1)).toHaveCount(0);
  expect(await callsOf(page, 'delete_download')).toEqual([{ id: idOf(1), delete_file: false }]);
  await expect(toast(page, 'Download removed')).toBeVisible();
});

test('a completed download on disk: Enter on the box does nothing, Space ticks it, Enter then deletes the file too', async ({
  page,
}) => {
  await openWithDownloads(page, [downloadRecord(1, { status: 'completed' })], { file_exists: { value: true } });
  await removeFromMenu(page, 1);
  const dialog = page.getByRole('alertdialog');
  await expect(dialog).toContainText('Remove "file-00001.bin" from the download list?');
  const box = dialog.getByRole('checkbox');
  // The dialog places its own first focus once it has opened: only then is the box's focus the test's to give.
  await expect.poll(() => dialog.evaluate((element) => element.contains(document.activeElement))).toBe(true);
  await box.focus();
  await expect(box).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(dialog).toBeVisible();
  await expect(box).not.toBeChecked();
  await page.keyboard.press('Space');
  await expect(dialog.getByRole('button', { name: 'Remove and delete file' })).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(dialog).toBeHidden();
  expect(await callsOf(page, 'delete_download')).toEqual([]);

  await removeFromMenu(page, 1);
  await expect(dialog.getByRole('checkbox')).not.toBeChecked();
  await dialog.getByText('Also delete the file from disk').click();
  await dialog.getByRole('button', { name: 'Cancel' }).focus();
  await page.keyboard.press('Enter');
  await expect.poll(() => callsOf(page, 'delete_download')).toEqual([{ id: idOf(1), delete_file: true }]);
  await expect(toast(page, 'Download removed and file deleted')).toBeVisible();
});

test('a completed download whose file is gone says so and offers no file choice', async ({ page }) => {
  await openWithDownloads(page, [downloadRecord(1, { status: 'completed' })], { file_exists: { value: false } });
  await expect(row(page, 1)).toContainText('Moved');
  await removeFromMenu(page, 1);
  const dialog = page.getByRole('alertdialog');
  await expect(dialog).toContainText('The file "file-00001.bin" was moved or deleted.');
  await expect(dialog).toContainText('The file was moved or deleted from its original location.');
  await expect(dialog.getByRole('checkbox')).toHaveCount(0);
});

test('the Enter that chose Remove in the row menu never confirms the dialog it opened', async ({ page }) => {
  await openWithDownloads(page, [downloadRecord(1, { status: 'paused' })]);
  await row(page, 1).getByRole('button', { name: 'More actions' }).click();
  await page.getByRole('menuitem', { name: 'Remove' }).focus();
  await page.keyboard.down('Enter');
  await page.keyboard.down('Enter');
  await page.keyboard.up('Enter');
  const dialog = page.getByRole('alertdialog');
  await expect(dialog).toBeVisible();
  await pageIdle(page);
  await expect(dialog).toBeVisible();
  expect(await callsOf(page, 'delete_download')).toEqual([]);
});

test('five selected, two completed, one on disk: only that file is deleted', async ({ page }) => {
  const statuses = ['completed', 'paused', 'completed', 'failed', 'downloading'];
  await openWithDownloads(
    page,
    statuses.map((status, position) => downloadRecord(position + 1, { status })),
    { [`file_exists`]: { value: false } },
  );
  await page.evaluate((found) => {
    const control = (window as unknown as { __CORVANTILE_FAKE__: { respond(c: string, s: unknown): void } })
      .__CORVANTILE_FAKE__;
    control.respond('file_exists', (args: unknown) => ({ value: (args as { path: string }).path.endsWith(found) }));
  }, 'file-00003.bin');
  const list = page.getByRole('list', { name: 'Downloads' });
  await list.focus();
  await page.keyboard.press('Control+a');
  await page.locator('[data-selection-toolbar]').getByRole('button', { name: 'Remove' }).click();
  const dialog = page.getByRole('alertdialog');
  await expect(dialog).toContainText('Remove 5 download(s) from the list? 1 file(s) are on disk.');
  await dialog.getByText('Also delete 1 file(s) from disk').click();
  await dialog.getByRole('button', { name: 'Remove and delete 1 file(s)' }).click();
  await expect.poll(async () => (await callsOf(page, 'delete_download')).length).toBe(5);
  const calls = (await callsOf(page, 'delete_download')) as Array<{ id: string; delete_file: boolean }>;
  expect(calls.filter((call) => call.delete_file).map((call) => call.id)).toEqual([idOf(3)]);
  await expect(page.locator('[data-download-item]')).toHaveCount(0);
});

test('an answer for an earlier selection is dropped', async ({ page }) => {
  await openWithDownloads(
    page,
    [downloadRecord(1, { status: 'completed' }), downloadRecord(2, { status: 'completed' })],
    {
      [`file_exists`]: { value: false },
    },
  );
  // The check of the first file is answered only once the test lets it through, after that download has gone.
  await page.evaluate((slow) => {
    const scope = window as unknown as {
      __CORVANTILE_FAKE__: { respond(c: string, s: unknown): void };
      answerSlowCheck: () => void;
    };
    const answered = new Promise<void>((resolve) => (scope.answerSlowCheck = resolve));
    scope.__CORVANTILE_FAKE__.respond('file_exists', (args: unknown) =>
      (args as { path: string }).path.endsWith(slow) ? { value: true, until: answered } : { value: false },
    );
  }, 'file-00001.bin');
  await page.getByRole('list', { name: 'Downloads' }).focus();
  await page.keyboard.press('Control+a');
  await page.locator('[data-selection-toolbar]').getByRole('button', { name: 'Remove' }).click();
  const dialog = page.getByRole('alertdialog');
  await expect(dialog).toContainText('Checking files on disk');
  await fake(page).emit('download-removed', { type: 'DownloadRemoved', payload: { id: idOf(1) } });
  await expect(dialog).toContainText('Remove 1 download(s) from the list?');
  await page.evaluate(() => (window as unknown as { answerSlowCheck: () => void }).answerSlowCheck());
  await pageIdle(page);
  await expect(dialog).toContainText('Remove 1 download(s) from the list?');
  await expect(dialog).not.toContainText('on disk');
  await expect(dialog.getByRole('checkbox')).toHaveCount(0);
});
