import { expect, test, type Page } from '@playwright/test';
import { fakeSettings } from '../src/testing/fake-host';
import { callsOf, openWithDownloads } from './downloads-page';
import { focusedName, tabOrder } from './dialog-keys';

const login = {
  id: '6f1e2d3c-4b5a-4968-8776-655443322110',
  domain: 'files.example.com',
  protocol: 'https',
  username: 'ana',
  password: 'browser-secret',
  enabled: true,
  created_at: '2026-01-02T03:04:05.000Z',
  last_used_at: null,
  notes: null,
};

const added = {
  ...login,
  id: '7a2b3c4d-5e6f-4a8b-9c0d-1e2f3a4b5c6d',
  domain: 'mirror.test',
  username: 'bo',
  password: 'typed-secret',
};

async function open(page: Page, language = ''): Promise<void> {
  await openWithDownloads(page, [], {
    get_settings: { value: { ...fakeSettings, language } },
    get_credentials: { value: [login] },
    add_credential: { value: added },
  });
}

const dialog = (page: Page) => page.getByRole('dialog', { name: /Settings|الإعدادات/ });
const tabs = (page: Page) => page.getByTestId('settings-tabs');
const sentSettings = async (page: Page) =>
  ((await callsOf(page, 'update_settings')) as Array<{ settings: Record<string, unknown> }>).map(
    (args) => args.settings,
  );

test('the settings dialog is worked from the keyboard: focus, Tab order, Enter and Escape', async ({ page }) => {
  test.setTimeout(90_000);
  await open(page);
  await page.keyboard.press('Control+Comma');
  await expect(dialog(page)).toBeVisible();
  expect(await focusedName(page)).toBe('Downloads');
  expect(await tabOrder(page, 12)).toEqual([
    'Categories',
    'Notifications',
    'Appearance',
    'Extensions',
    'Proxy',
    'Saved logins',
    'Advanced',
    'About',
    'v1.0.0',
    'settings-default-path',
    'Select the default download folder',
    'settings-remember-path',
  ]);

  // Escape throws the edits away and the next opening starts on the Downloads tab again.
  await tabs(page).getByRole('button', { name: 'Proxy' }).press('Enter');
  await dialog(page)
    .getByRole('radio', { name: /Manual/ })
    .click();
  await expect(dialog(page).locator('#proxy-http_proxy')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(dialog(page)).toBeHidden();
  await page.keyboard.press('Control+Comma');
  await expect(tabs(page).getByRole('button', { name: 'Downloads' })).toHaveAttribute('aria-current', 'page');
  expect(await callsOf(page, 'update_settings')).toEqual([]);

  // Enter in a field saves; the port typed on its way is put into its range.
  await tabs(page).getByRole('button', { name: 'Extensions' }).click();
  await dialog(page).getByLabel('Browser integration port').fill('2');
  await expect(dialog(page).getByLabel('Browser integration port')).toHaveValue('2');
  await page.keyboard.press('Enter');
  await expect(dialog(page)).toBeHidden();
  expect(await sentSettings(page)).toMatchObject([{ browser_integration_port: 1024 }]);
  await page.keyboard.press('Control+Comma');
  await expect(tabs(page).getByRole('button', { name: 'Extensions' })).toHaveAttribute('aria-current', 'page');
  await expect(dialog(page).getByLabel('Browser integration port')).toHaveValue('1024');

  // Enter in the login form saves the login alone.
  await tabs(page).getByRole('button', { name: 'Saved logins' }).click();
  await expect(dialog(page).getByTestId('login-row')).toHaveCount(1);
  await expect(dialog(page).getByTestId('login-password')).toHaveText('••••••••');
  await dialog(page).getByRole('button', { name: 'Add login' }).click();
  await dialog(page).locator('#login-domain').fill('mirror.test');
  await dialog(page).locator('#login-username').fill('bo');
  await dialog(page).locator('#login-password').fill('typed-secret');
  await page.keyboard.press('Enter');
  await expect(dialog(page).getByTestId('login-row')).toHaveCount(2);
  await expect(dialog(page)).toBeVisible();
  expect(await callsOf(page, 'add_credential')).toHaveLength(1);
  expect(await callsOf(page, 'update_settings')).toHaveLength(1);
});

test('in Arabic the tab column stands on the right, the footer is mirrored and paths read left to right', async ({
  page,
}) => {
  test.setTimeout(90_000);
  await open(page, 'ar');
  await expect(page.locator('html')).toHaveAttribute('dir', 'rtl');
  await page.keyboard.press('Control+Comma');
  await expect(dialog(page)).toBeVisible();
  await page.evaluate(() =>
    Promise.all(document.getAnimations().map((animation) => animation.finished.catch(() => undefined))),
  );
  await page.screenshot({ path: test.info().outputPath('settings-ar.png') });

  const box = async (locator: ReturnType<Page['locator']>) => {
    const found = await locator.boundingBox();
    if (!found) throw new Error('not drawn');
    return found;
  };
  const column = await box(tabs(page));
  const body = await box(page.getByTestId('settings-body'));
  expect(column.x).toBeGreaterThan(body.x);

  const footer = page.getByTestId('settings-footer');
  const cancel = await box(footer.getByRole('button').first());
  const save = await box(footer.getByRole('button').last());
  expect(save.x).toBeLessThan(cancel.x);
  expect(save.x - body.x).toBeLessThan(body.x + body.width - (cancel.x + cancel.width));

  const path = page.locator('#settings-default-path');
  await expect(path).toHaveValue('/home/tester/Downloads/Corvantile Downloader');
  expect(await path.evaluate((element) => getComputedStyle(element).direction)).toBe('ltr');

  await tabs(page).getByRole('button').nth(6).click();
  await expect(dialog(page).getByTestId('login-row')).toHaveCount(1);
  expect(
    await dialog(page)
      .getByTestId('login-row')
      .getByText('files.example.com')
      .evaluate((element) => getComputedStyle(element).direction),
  ).toBe('ltr');
  await page.screenshot({ path: test.info().outputPath('saved-logins-ar.png') });
});

test('in the login form Enter presses the button, opens the list or toggles the switch it is on, and saves only from a field', async ({
  page,
}) => {
  await open(page);
  await page.keyboard.press('Control+Comma');
  await tabs(page).getByRole('button', { name: 'Saved logins' }).click();
  await dialog(page).getByRole('button', { name: 'Add login' }).click();
  await dialog(page).locator('#login-domain').fill('mirror.test');
  await dialog(page).locator('#login-username').fill('bo');
  await dialog(page).locator('#login-password').fill('typed-secret');
  const form = dialog(page).getByTestId('login-form');

  await form.getByRole('button', { name: 'Show password' }).press('Enter');
  await expect(form.locator('#login-password')).toHaveAttribute('type', 'text');
  // An open list hides the rest of the page from the accessibility tree: the trigger is found by its id.
  const protocol = page.locator('#login-protocol');
  await protocol.press('Enter');
  await expect(protocol).toHaveAttribute('aria-expanded', 'true');
  await page.keyboard.press('Escape');
  await expect(protocol).toHaveAttribute('aria-expanded', 'false');
  await expect(protocol).toBeFocused();
  const enabled = form.locator('#login-enabled');
  const wasOn = await enabled.getAttribute('aria-checked');
  await enabled.press('Enter');
  await expect(enabled).not.toHaveAttribute('aria-checked', wasOn ?? '');
  await form.getByRole('button', { name: 'Cancel' }).press('Enter');
  await expect(form).toBeHidden();
  await expect(dialog(page).getByTestId('login-row')).toHaveCount(1);
  expect(await callsOf(page, 'add_credential')).toEqual([]);
});
