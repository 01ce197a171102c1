import { expect, test, type Page } from '@playwright/test';
import { fakeSettings } from '../src/testing/fake-host';
import { fake } from './fake-host';
import { callsOf, holdAnswers, idOf, openWithDownloads } from './downloads-page';
import { settled } from './dialog-keys';

const domain = 'files.example.org';
const demand = { downloadId: idOf(1), domain, url: `http://${domain}/private/report.pdf`, statusCode: 401 };
const password = 'pa55-for-the-browser';

async function open(page: Page, language = ''): Promise<void> {
  await openWithDownloads(page, [], {
    get_settings: { value: { ...fakeSettings, language } },
  });
  await page.evaluate(() => {
    const control = (
      window as unknown as {
        __CORVANTILE_FAKE__: { respond(command: string, script: (args: unknown) => unknown): void };
      }
    ).__CORVANTILE_FAKE__;
    control.respond('add_credential', (args) => ({ value: (args as { credential: unknown }).credential }));
  });
  await expect
    .poll(() =>
      page.evaluate(() =>
        (window as unknown as { __CORVANTILE_FAKE__: { isReady(): boolean } }).__CORVANTILE_FAKE__.isReady(),
      ),
    )
    .toBe(true);
  await fake(page).emit('credential-required', { type: 'CredentialRequired', payload: demand });
}

const prompt = (page: Page) => page.getByRole('dialog').filter({ has: page.locator('#promptUsername') });
const focusedId = (page: Page) =>
  page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    return element?.id || element?.getAttribute('aria-label') || element?.textContent?.trim() || '';
  });
test('the prompt is worked from the keyboard: focus, Tab order, a double Enter, Escape', async ({ page }) => {
  await open(page);
  await expect(prompt(page)).toBeVisible();
  await expect(page.locator('#promptUsername')).toBeFocused();
  const order: string[] = [];
  for (let step = 0; step < 6; step += 1) {
    await page.keyboard.press('Tab');
    order.push(await focusedId(page));
  }
  expect(order).toEqual(['promptPassword', 'Show password', 'rememberCred', 'Cancel', 'Close', 'promptUsername']);

  await page.keyboard.type('ana');
  await page.keyboard.press('Tab');
  await page.keyboard.type(password);
  await expect(page.locator('#promptPassword')).toHaveAttribute('type', 'password');
  const answerRetry = await holdAnswers(page, 'retry_download', { value: null });
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await expect(prompt(page).getByRole('button', { name: 'Retrying…' })).toBeDisabled();
  await page.keyboard.press('Enter');
  await answerRetry();
  await expect(prompt(page)).toBeHidden();
  expect(await callsOf(page, 'add_credential')).toMatchObject([
    { credential: { domain, protocol: 'http', username: 'ana', password } },
  ]);
  expect(await callsOf(page, 'retry_download')).toEqual([{ id: idOf(1) }]);

  await fake(page).emit('credential-required', {
    type: 'CredentialRequired',
    payload: { ...demand, domain: 'other.example.org' },
  });
  await expect(page.locator('#promptUsername')).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(prompt(page)).toBeHidden();
  expect(await callsOf(page, 'add_credential')).toHaveLength(1);
});

test('in Arabic the footer is mirrored and the domain reads left to right', async ({ page }) => {
  await open(page, 'ar');
  await expect(page.locator('html')).toHaveAttribute('dir', 'rtl');
  await expect(prompt(page)).toBeVisible();
  await settled(page);
  await page.screenshot({ path: test.info().outputPath('login-prompt-ar.png') });
  const shownDomain = prompt(page).getByText(domain, { exact: true });
  expect(await shownDomain.evaluate((element) => getComputedStyle(element).direction)).toBe('ltr');
  const left = async (name: string) =>
    (await prompt(page).getByRole('button', { name, exact: true }).boundingBox())?.x ?? Number.NaN;
  expect(await left('إلغاء')).toBeGreaterThan(await left('تسجيل الدخول وإعادة المحاولة'));
});
