import { expect, test, type Page } from '@playwright/test';
import { openWithDownloads } from './downloads-page';

// Holds every request whose address matches until released, so that the page is seen while that code is on its way.
async function hold(page: Page, address: RegExp): Promise<{ requested: () => number; release: () => void }> {
  let release = () => {};
  const released = new Promise<void>((resolve) => (release = resolve));
  let requested = 0;
  await page.route(address, async (route) => {
    requested += 1;
    await released;
    await route.continue();
  });
  return { requested: () => requested, release };
}

for (const [name, chord, chunk] of [
  ['queue manager', 'Control+j', /queue-manager-dialog-[\w-]+\.js$/],
  ['settings', 'Control+Comma', /settings-dialog-[\w-]+\.js$/],
  ['batch', 'Control+Shift+I', /batch-import-dialog-[\w-]+\.js$/],
] as const) {
  test(`the ${name} shortcut pressed before the window is drawn opens its dialog once its code has arrived`, async ({
    page,
  }) => {
    // The stored language's catalogue is held, so the first render waits for it; the dialog's code is held too.
    const catalogue = await hold(page, /\/fr-[\w-]+\.js$/);
    const dialogCode = await hold(page, chunk);
    await openWithDownloads(page, [], {}, { storage: { 'corvantile:lang': 'fr' } });
    await page.keyboard.press(chord);
    catalogue.release();
    await expect(page.getByRole('complementary')).toBeVisible();
    await expect.poll(dialogCode.requested).toBeGreaterThan(0);
    await expect(page.getByRole('dialog')).toHaveCount(0);
    dialogCode.release();
    await expect(page.getByRole('dialog')).toBeVisible();
  });
}
