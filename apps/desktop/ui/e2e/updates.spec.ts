import { expect, test, type Page } from '@playwright/test';
import { testPagesPort } from '../playwright.config';
import { fakeSettings } from '../src/testing/fake-host';
import { addFakeHost, type FakeAnswer } from './fake-host';
import { callsOf, toast } from './downloads-page';
import { collectPageErrors } from './page-errors';

// Pages wait for the first automatic check, 3 s after start, on a machine that may be busy.

// The interface with a stand-in for the application menu's About item, from the test build.
const intakePage = `http://127.0.0.1:${testPagesPort}/intake.html`;

const release = (version: string) => ({
  version,
  current_version: '1.0.0',
  released_at: '2026-12-01T00:00:00Z',
  notes: 'Fixes',
  handle: 'release-1',
});

// An answer marked held is given only once the test calls `answerHeld` for its command, so that the page is seen
// while the call is under way, however slow the machine.
type Scripted = FakeAnswer & { held?: true };
type Gates = { __heldAnswers: Record<string, () => void> };

// The fake host answering with `answers` (each command's list is played in order, the last answer then stays),
// and the interface opened.
async function openWith(page: Page, answers: Record<string, Scripted[]>): Promise<void> {
  await addFakeHost(page);
  await page.addInitScript((scripted) => {
    type Control = {
      respond(command: string, answer: FakeAnswer): void;
      respondOnce(command: string, answer: FakeAnswer): void;
    };
    const control = (window as unknown as { __CORVANTILE_FAKE__: Control }).__CORVANTILE_FAKE__;
    const gates: Gates['__heldAnswers'] = ((window as unknown as Gates).__heldAnswers = {});
    const withGate = (command: string, { held, ...answer }: Scripted) =>
      held ? { ...answer, until: new Promise<void>((resolve) => (gates[command] = resolve)) } : answer;
    for (const [command, list] of Object.entries(scripted)) {
      list.slice(0, -1).forEach((answer) => control.respondOnce(command, withGate(command, answer)));
      const last = list.at(-1);
      if (last) control.respond(command, withGate(command, last));
    }
  }, answers);
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.goto(intakePage);
}

const answerHeld = (page: Page, command: string) =>
  page.evaluate((name) => (window as unknown as Gates).__heldAnswers[name]?.(), command);

const about = (page: Page) => page.getByRole('dialog', { name: 'About' });
const banner = (page: Page) => page.getByTestId('update-banner');
const panelStatus = (page: Page) => about(page).getByTestId('update-status');
const updateMark = (page: Page) => page.getByRole('button', { name: /^Settings/ }).getByText('Update', { exact: true });

async function openAbout(page: Page): Promise<void> {
  await page.getByTestId('open-about').click();
  await expect(about(page)).toBeVisible();
}

test('the About dialog shows the running version and the contact rows, opens them with the system and closes three ways', async ({
  page,
}) => {
  const errors = collectPageErrors(page);
  await openWith(page, { 'host:app.version': [{ value: '1.4.2' }] });
  await openAbout(page);
  await expect(about(page).getByRole('heading', { name: 'Corvantile Downloader' })).toBeVisible();
  await expect(about(page).getByTestId('about-version')).toHaveText('Version 1.4.2');
  await expect(panelStatus(page)).toHaveText(/^Version 1\.4\.2( is the latest)?$/);
  await expect(about(page).getByRole('listitem')).toHaveText([
    'Websitehttps://corvantile.example/',
    'Emailsupport@corvantile.example',
  ]);

  await about(page).getByRole('button', { name: 'https://corvantile.example/' }).click();
  await about(page).getByRole('button', { name: 'support@corvantile.example' }).click();
  await expect
    .poll(() => callsOf(page, 'host:opener.open'))
    .toEqual([{ target: 'https://corvantile.example/' }, { target: 'mailto:support@corvantile.example' }]);

  await page.keyboard.press('Escape');
  await expect(about(page)).toBeHidden();
  await openAbout(page);
  await about(page).getByRole('button', { name: 'Close' }).click();
  await expect(about(page)).toBeHidden();
  await openAbout(page);
  await page.mouse.click(10, 10);
  await expect(about(page)).toBeHidden();
  expect(errors).toEqual([]);
});

test('in Arabic the contact rows still read left to right', async ({ page }) => {
  await openWith(page, { get_settings: [{ value: { ...fakeSettings, language: 'ar' } }] });
  await page.getByTestId('open-about').click();
  const dialog = page.getByRole('dialog', { name: 'حول' });
  const website = dialog.getByRole('listitem').first();
  await expect(website).toBeVisible();
  const [label, value] = [
    await website.getByText('الموقع الإلكتروني').boundingBox(),
    await website.getByRole('button').boundingBox(),
  ];
  expect(label && value && label.x < value.x).toBe(true);
  await expect(page.locator('html')).toHaveAttribute('dir', 'rtl');
});

test('the updates panel follows a check from checking through downloading to ready, and the settings button is marked', async ({
  page,
}) => {
  await openWith(page, {
    'host:updater.check': [{ value: null }, { value: release('v2.0.0'), held: true }],
    'host:updater.download': [{ value: null, held: true }],
  });
  await openAbout(page);
  await expect(panelStatus(page)).toHaveText('Version 1.0.0 is the latest');
  await page.keyboard.press('Escape');
  await expect(page.getByRole('button', { name: /^Settings/ })).toBeVisible();
  await expect(updateMark(page)).toHaveCount(0);

  await openAbout(page);
  const check = about(page).getByRole('button', { name: 'Check for updates' });
  await check.click();
  await expect(panelStatus(page)).toHaveText('Checking for updates…');
  await expect(check).toBeDisabled();
  await answerHeld(page, 'host:updater.check');
  await expect(panelStatus(page)).toHaveText('Downloading version 2.0.0…');
  await expect(check).toBeDisabled();
  await answerHeld(page, 'host:updater.download');

  await expect(panelStatus(page)).toHaveText('Version 2.0.0 is ready');
  await expect(about(page).getByText('Restart the app to finish updating.')).toBeVisible();
  await expect(about(page).getByRole('button', { name: 'Restart to update' })).toBeEnabled();
  await page.keyboard.press('Escape');
  await expect(updateMark(page)).toHaveCount(1);
  await expect(banner(page)).toBeVisible();
});

test('a failed check reads as such and the panel checks again', async ({ page }) => {
  await openWith(page, {
    'host:updater.check': [{ error: 'The update server could not be reached' }, { value: null }],
  });
  await openAbout(page);
  await expect(panelStatus(page)).toHaveText('Could not check for updates. Try again later.');
  await about(page).getByRole('button', { name: 'Check for updates' }).click();
  await expect(panelStatus(page)).toHaveText('Version 1.0.0 is the latest');
  await expect(about(page).getByRole('button', { name: 'Check for updates' })).toBeEnabled();
  await expect(banner(page)).toHaveCount(0);
});

test('the banner sits at the foot of the main column, is disabled while installing and goes when the install fails', async ({
  page,
}) => {
  await openWith(page, {
    'host:updater.check': [{ value: release('2.1.0') }],
    'host:updater.install': [{ error: 'package signature refused', held: true }],
  });
  await expect(banner(page)).toBeVisible();
  await expect(banner(page)).toHaveText(/Version 2\.1\.0 is ready · Restart the app to finish updating\./);
  const [strip, toolbar] = [
    await banner(page).boundingBox(),
    await page.getByRole('navigation', { name: 'Main toolbar' }).boundingBox(),
  ];
  expect(strip && toolbar && { left: Math.round(strip.x), bottom: Math.round(strip.y + strip.height) }).toEqual({
    left: Math.round(toolbar?.x ?? -1),
    bottom: 800,
  });

  await banner(page).getByRole('button', { name: 'Restart to update' }).click();
  await expect(banner(page).getByRole('button', { name: 'Installing the update…' })).toBeDisabled();
  await expect(banner(page).getByRole('button', { name: 'Later' })).toBeDisabled();
  await expect(toast(page, 'Installing the update…')).toBeVisible();

  await answerHeld(page, 'host:updater.install');
  await expect(
    toast(page, 'The update could not be installed. It will try again next time the app opens.'),
  ).toBeVisible();
  await expect(banner(page)).toHaveCount(0);
  await openAbout(page);
  await expect(panelStatus(page)).toHaveText('The update could not be installed.');
  expect(await callsOf(page, 'host:process.restart')).toEqual([]);
});

test('"Later" hides the banner for the run while the toast and the panel still offer the restart', async ({ page }) => {
  await openWith(page, { 'host:updater.check': [{ value: release('2.2.0') }] });
  await expect(banner(page)).toBeVisible();
  await banner(page).getByRole('button', { name: 'Later' }).click();
  await expect(banner(page)).toHaveCount(0);
  await expect(toast(page, 'Version 2.2.0 is ready').getByRole('button', { name: 'Restart to update' })).toBeVisible();
  await openAbout(page);
  await about(page).getByRole('button', { name: 'Restart to update' }).click();
  await expect.poll(() => callsOf(page, 'host:process.restart')).toHaveLength(1);
  expect(await callsOf(page, 'host:updater.install')).toEqual([{ handle: 'release-1' }]);
  await expect(banner(page)).toHaveCount(0);
});
