import { expect, test, type Page } from '@playwright/test';
import { fakeSettings } from '../src/testing/fake-host';
import { downloadRecord, openWithDownloads } from './downloads-page';

// The families Chromium drew a node's text with, as its renderer reports them, and whether each came from the
// page (a web font) or from the machine.
async function fontsOf(page: Page, selector: string): Promise<Array<{ familyName: string; isCustomFont: boolean }>> {
  const session = await page.context().newCDPSession(page);
  await session.send('DOM.enable');
  await session.send('CSS.enable');
  const { root } = await session.send('DOM.getDocument', { depth: 0 });
  const { nodeId } = await session.send('DOM.querySelector', { nodeId: root.nodeId, selector });
  const { fonts } = await session.send('CSS.getPlatformFontsForNode', { nodeId });
  await session.detach();
  return fonts.map(({ familyName, isCustomFont }) => ({ familyName, isCustomFont }));
}

// Latin text is drawn by the font the interface ships, in each of its weights, whatever the machine has: the
// layout then does not depend on the machine's fonts. Arabic text keeps its own shipped font.
test('Latin text is drawn by the shipped Inter in every weight, French letters and number spaces included', async ({
  page,
}) => {
  await openWithDownloads(page, [downloadRecord(1, { filename: 'Œuvres complètes – été 2026 (1 234,5 Ko).pdf' })], {
    get_settings: { value: { ...fakeSettings, language: 'fr' } },
  });
  await expect(page.locator('html')).toHaveAttribute('lang', 'fr');
  await page.locator('[data-download-item]').first().waitFor();
  await page.evaluate(async () => {
    const probe = document.createElement('div');
    probe.id = 'font-probe';
    for (const weight of [400, 500, 600, 700]) {
      const line = document.createElement('p');
      line.dataset.weight = String(weight);
      line.style.fontWeight = String(weight);
      line.textContent = `Téléchargements ${new Intl.NumberFormat('fr', { maximumFractionDigits: 1 }).format(12345.6)} Ko/s — « déjà » ${weight}`;
      probe.append(line);
    }
    document.body.append(probe);
    await document.fonts.ready;
  });
  for (const weight of [400, 500, 600, 700]) {
    // The renderer names a face by its own name: "Inter", "Inter Medium", "Inter SemiBold", "Inter Bold".
    expect(await fontsOf(page, `#font-probe [data-weight="${weight}"]`), `weight ${weight}`).toEqual([
      { familyName: expect.stringMatching(/^Inter\b/), isCustomFont: true },
    ]);
  }
  expect(await fontsOf(page, '[data-download-item] [data-filename]')).toEqual([
    { familyName: expect.stringMatching(/^Inter\b/), isCustomFont: true },
  ]);
});

test('Arabic text is drawn by the shipped Noto Kufi Arabic and the Latin beside it by Inter', async ({ page }) => {
  await openWithDownloads(page, [], { get_settings: { value: { ...fakeSettings, language: 'ar' } } });
  await expect(page.locator('html')).toHaveAttribute('dir', 'rtl');
  await page.evaluate(async () => {
    const line = document.createElement('p');
    line.id = 'font-probe';
    line.textContent = 'التنزيلات Downloads';
    document.body.append(line);
    await document.fonts.ready;
  });
  const fonts = await fontsOf(page, '#font-probe');
  expect(fonts).toHaveLength(2);
  expect(fonts).toEqual(
    expect.arrayContaining([
      { familyName: 'Inter', isCustomFont: true },
      { familyName: expect.stringMatching(/^Noto Kufi Arabic/), isCustomFont: true },
    ]),
  );
});
