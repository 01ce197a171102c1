import { expect, test, type Page } from '@playwright/test';
import { productPort, testPagesPort } from '../playwright.config';
import { settled } from './dialog-keys';
import { collectPageErrors } from './page-errors';
import { pageIdle } from './page-idle';

const gallery = (language = 'en') => `http://127.0.0.1:${testPagesPort}/gallery.html?lang=${language}`;

async function box(page: Page, testId: string) {
  const found = await page.getByTestId(testId).boundingBox();
  if (!found) throw new Error(`${testId} has no box`);
  return found;
}

test.describe('first paint', () => {
  const cases: Array<[string | null, 'light' | 'dark' | 'no-preference', 'light' | 'dark']> = [
    ['light', 'dark', 'light'],
    ['dark', 'light', 'dark'],
    ['system', 'dark', 'dark'],
    ['system', 'light', 'light'],
    [null, 'dark', 'dark'],
    [null, 'no-preference', 'light'],
  ];
  const pages = { gallery: gallery(), interface: `http://127.0.0.1:${productPort}/` };
  for (const [stored, scheme, expected] of cases) {
    for (const [where, address] of Object.entries(pages))
      test(`${where}: stored ${stored ?? 'nothing'} under a ${scheme} scheme paints ${expected} from the start`, async ({
        page,
      }) => {
        await page.emulateMedia({ colorScheme: scheme });
        await page.addInitScript((theme) => {
          if (theme) window.localStorage.setItem('corvantile-theme', theme);
          const seen: string[] = [];
          (window as unknown as { seenClasses: string[] }).seenClasses = seen;
          new MutationObserver((records) => {
            for (const record of records)
              if (record.target === document.documentElement) seen.push(document.documentElement.className);
          }).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });
        }, stored);
        await page.goto(address);
        await expect(page.locator('#root > *').first()).toBeAttached();
        await pageIdle(page);
        const seen = await page.evaluate(() => (window as unknown as { seenClasses: string[] }).seenClasses);
        expect(new Set(seen)).toEqual(new Set([expected]));
        const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
        expect(background).toBe(expected === 'dark' ? 'rgb(38, 38, 38)' : 'rgb(255, 255, 255)');
      });
  }
});

test.describe('dialog footer', () => {
  for (const [width, layout] of [
    [600, 'column with the last button on top'],
    [700, 'row at the end side'],
  ] as const) {
    test(`at ${width} px is a ${layout}`, async ({ page }) => {
      await page.setViewportSize({ width, height: 700 });
      await page.goto(gallery());
      await page.getByTestId('open-dialog').click();
      await settled(page);
      const first = await box(page, 'footer-first');
      const last = await box(page, 'footer-last');
      const dialog = await box(page, 'dialog');
      if (width === 600) {
        expect(last.y + last.height).toBeLessThanOrEqual(first.y);
      } else {
        expect(Math.abs(first.y - last.y)).toBeLessThan(1);
        expect(last.x).toBeGreaterThan(first.x);
        expect(dialog.x + dialog.width - (last.x + last.width)).toBeCloseTo(24, 0);
      }
    });
  }
});

test.describe('Arabic mirrors the components', () => {
  test('close button at the top-left, sub-menu chevron pointing left, check at the end, switch thumb moving left', async ({
    page,
  }) => {
    const errors = collectPageErrors(page);
    await page.goto(gallery('ar'));
    await expect(page.locator('html')).toHaveAttribute('dir', 'rtl');

    await page.getByTestId('open-dialog').click();
    await settled(page);
    const dialog = await box(page, 'dialog');
    const close = await box(page, 'dialog-close');
    expect(close.x - dialog.x).toBeLessThan(dialog.width / 2);
    await page.keyboard.press('Escape');

    await page.getByTestId('open-menu').click();
    await page.getByTestId('submenu-trigger').hover();
    // The arrow points left, where the sub-menu opens.
    const chevron = page.getByTestId('submenu-chevron');
    await expect(chevron).toHaveAttribute('data-points', 'left');
    // The sub-menu opens a moment after the hover: measure it once it is there, not the menu that holds it.
    await expect(page.locator('[role=menu]')).toHaveCount(2);
    const trigger = await page.getByTestId('submenu-trigger').boundingBox();
    const submenu = await page.locator('[role=menu]').last().boundingBox();
    expect(submenu && trigger && submenu.x + submenu.width).toBeLessThanOrEqual((trigger?.x ?? 0) + 1);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');

    await page.getByTestId('select-trigger').click();
    const chosen = page.getByRole('option', { name: 'Choice 1', exact: true });
    await expect(chosen).toBeVisible();
    await settled(page);
    const option = await chosen.boundingBox();
    const check = await page.getByTestId('select-check').boundingBox();
    expect(option && check && check.x - option.x).toBeLessThan((option?.width ?? 0) / 2);
    await page.keyboard.press('Escape');

    const thumbBefore = await box(page, 'switch-thumb');
    await page.getByTestId('switch').click();
    await expect(page.getByTestId('switch')).toHaveAttribute('data-state', 'checked');
    await expect.poll(async () => (await box(page, 'switch-thumb')).x).toBeCloseTo(thumbBefore.x - 20, 0);
    expect(errors).toEqual([]);
  });
});

test('the slider moves in steps of 64 and reports a drag once, when it ends', async ({ page }) => {
  await page.goto(gallery());
  const thumb = page.getByRole('slider');
  await thumb.focus();
  await page.keyboard.press('ArrowRight');
  await expect(page.getByTestId('slider-value')).toHaveText('1088');
  await expect(page.getByTestId('slider-commits')).toHaveText('1088');
  const track = await box(page, 'slider');
  const start = await thumb.boundingBox();
  if (!start) throw new Error('no thumb');
  await page.mouse.move(start.x + start.width / 2, start.y + start.height / 2);
  await page.mouse.down();
  for (let step = 1; step <= 10; step += 1)
    await page.mouse.move(start.x + (track.width * step) / 20, start.y + start.height / 2);
  await page.mouse.up();
  const value = Number(await page.getByTestId('slider-value').textContent());
  expect(value % 64).toBe(0);
  expect(value).toBeGreaterThan(1088);
  await expect(page.getByTestId('slider-commits')).toHaveText(`1088,${value}`);
});

test('a long select list shows its scroll strips, and resting on the lower one scrolls down', async ({ page }) => {
  await page.setViewportSize({ width: 900, height: 700 });
  await page.goto(gallery());
  await page.getByTestId('select-trigger').click();
  const down = page.getByTestId('select-scroll-down');
  await expect(down).toBeVisible();
  await expect(page.getByTestId('select-scroll-up')).toHaveCount(0);
  const viewport = page.locator('[data-radix-select-viewport]');
  await down.hover();
  await expect.poll(() => viewport.evaluate((element) => element.scrollTop)).toBeGreaterThan(0);
  await expect(page.getByTestId('select-scroll-up')).toBeVisible();
  const content = await box(page, 'select-content');
  expect(content.height).toBeLessThanOrEqual(384);
});

test('an icon is hidden from assistive technology unless it has a title', async ({ page }) => {
  await page.goto(gallery());
  const plain = page.getByTestId('icon-plain').locator('svg');
  await expect(plain).toHaveAttribute('aria-hidden', 'true');
  await expect(plain).not.toHaveAttribute('role', 'img');
  expect(
    await plain.evaluate((svg) => [
      svg.getBoundingClientRect().width,
      svg.getAttribute('stroke-width'),
      svg.getAttribute('viewBox'),
    ]),
  ).toEqual([20, '2', '0 0 24 24']);
  await expect(page.getByRole('img', { name: 'Close' })).toHaveCount(1);
  await expect(page.getByTestId('icon-thin').locator('svg')).toHaveAttribute('stroke-width', '1.5');
  await expect(page.getByTestId('disabled-button')).toHaveCSS('opacity', '0.5');
});
