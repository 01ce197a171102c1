import { expect, test, type Page } from '@playwright/test';
import { fakeDefaultQueue, fakeSettings } from '../src/testing/fake-host';
import { callsOf, defaultQueueId, openWithDownloads } from './downloads-page';
import { focusedName, settled, tabOrder } from './dialog-keys';

const nightly = {
  ...fakeDefaultQueue,
  id: '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30',
  name: 'Nightly',
  schedule: { enabled: true, start_time: '09:30:00', stop_time: '17:30:00', days: ['mon', 'fri'] },
  post_action: { run_command: 'notify-send done' },
};
const queues = [{ ...fakeDefaultQueue, id: defaultQueueId }, nightly];

async function open(page: Page, language = ''): Promise<void> {
  await openWithDownloads(page, [], { get_settings: { value: { ...fakeSettings, language } } }, { queues });
}

const manager = (page: Page) => page.getByRole('dialog', { name: /Manage queues|إدارة/ });
const editor = (page: Page) => page.getByRole('dialog').filter({ has: page.locator('#queue-name') });
test('the manager and the editor are worked from the keyboard: focus, Tab order, Enter and Escape', async ({
  page,
}) => {
  await open(page);
  await page.keyboard.press('Control+j');
  await expect(manager(page)).toBeVisible();
  expect(await focusedName(page)).toContain('Default');
  expect(await tabOrder(page, 3)).toEqual([
    expect.stringContaining('Nightly'),
    'New queue',
    expect.stringMatching(/Close/),
  ]);

  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Enter');
  await expect(editor(page)).toBeVisible();
  await expect(page.locator('#queue-name')).toBeFocused();
  await expect(page.locator('#queue-name')).toHaveValue('Nightly');
  expect(await tabOrder(page, 16)).toEqual([
    'queue-color',
    'queue-icon',
    'slider',
    'queue-speed-limit',
    'queue-schedule',
    expect.stringContaining('9:30 AM'),
    expect.stringContaining('5:30 PM'),
    'Mon',
    'Tue',
    'Wed',
    'Thu',
    'Fri',
    'Sat',
    'Sun',
    'queue-action',
    'Run command',
  ]);
  expect(await tabOrder(page, 4)).toEqual(['Delete', 'Cancel', 'Save', expect.stringMatching(/Close/)]);

  await page.keyboard.press('Escape');
  await expect(editor(page)).toBeHidden();
  await expect(manager(page)).toBeVisible();

  await page.getByRole('button', { name: 'New queue' }).press('Enter');
  await expect(page.locator('#queue-name')).toBeFocused();
  await page.keyboard.type('Films');
  await page.keyboard.press('Enter');
  await expect(editor(page)).toBeHidden();
  await expect
    .poll(() => callsOf(page, 'create_queue'))
    .toMatchObject([{ name: 'Films', options: { icon: '', speed_limit: 0, post_action: 'none' } }]);
  await expect(manager(page).getByRole('button', { name: /Films/ })).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(manager(page)).toBeHidden();
});

test('letters typed into the queue limit keep the stored limit', async ({ page }) => {
  await openWithDownloads(
    page,
    [],
    { get_settings: { value: fakeSettings } },
    {
      queues: [
        { ...fakeDefaultQueue, id: defaultQueueId },
        { ...nightly, speed_limit: 4096 },
      ],
    },
  );
  await page.keyboard.press('Control+j');
  await manager(page)
    .getByRole('button', { name: /Nightly/ })
    .click();
  const limit = page.locator('#queue-speed-limit');
  await expect(limit).toHaveValue('4');
  await limit.selectText();
  await page.keyboard.type('abc');
  await expect(limit).toHaveValue('abc');
  await editor(page).getByRole('button', { name: 'Save' }).click();
  await expect(editor(page)).toBeHidden();
  await expect.poll(() => callsOf(page, 'update_queue')).toMatchObject([{ options: { speed_limit: 4096 } }]);
});

test('the time picker is worked from the keyboard, and Escape in it leaves the editor open', async ({ page }) => {
  await open(page);
  await page.keyboard.press('Control+j');
  await manager(page)
    .getByRole('button', { name: /Nightly/ })
    .click();
  const start = page.getByRole('button', { name: 'Start time' });
  await start.focus();
  await page.keyboard.press('Enter');
  const hours = page.getByRole('textbox', { name: 'Hours' });
  await expect(hours).toBeFocused();
  await expect(hours).toHaveValue('09');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await expect(hours).toHaveValue('12');
  await page.keyboard.press('Tab');
  await expect(page.getByRole('textbox', { name: 'Minutes' })).toBeFocused();
  await page.keyboard.press('ArrowDown');
  await expect(page.getByRole('textbox', { name: 'Minutes' })).toHaveValue('25');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Space');
  await expect(page.getByRole('button', { name: 'AM or PM', exact: true })).toHaveText('PM');
  await page.keyboard.press('Escape');
  await expect(hours).toBeHidden();
  await expect(editor(page)).toBeVisible();
  await expect(start).toBeFocused();
  await expect(start).toHaveText('9:30 AM');

  await page.keyboard.press('Enter');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await page.getByRole('button', { name: 'Set Time' }).press('Enter');
  await expect(start).toHaveText('12:30 AM');
  await page.getByRole('button', { name: 'Save' }).click();
  await expect(editor(page)).toBeHidden();
  await expect
    .poll(
      async () => ((await callsOf(page, 'update_queue')).at(-1) as { options: { schedule: unknown } }).options.schedule,
    )
    .toEqual({
      enabled: true,
      start_time: '00:30',
      stop_time: '17:30:00',
      days: ['mon', 'fri'],
    });
});

test('in Arabic the footers are mirrored and times read left to right', async ({ page }) => {
  await open(page, 'ar');
  await expect(page.locator('html')).toHaveAttribute('dir', 'rtl');
  await page.keyboard.press('Control+j');
  await expect(manager(page)).toBeVisible();
  const line = manager(page).getByTestId('queue-schedule-line').locator('[dir=ltr]');
  await expect(line).toHaveText('09:30:00 - 17:30:00');
  await settled(page);
  await page.screenshot({ path: test.info().outputPath('queue-manager-ar.png') });

  await manager(page)
    .getByRole('button', { name: /Nightly/ })
    .click();
  await expect(editor(page)).toBeVisible();
  await settled(page);
  await page.screenshot({ path: test.info().outputPath('queue-editor-ar.png') });
  const left = async (name: string) =>
    (await editor(page).getByRole('button', { name, exact: true }).boundingBox())?.x ?? Number.NaN;
  const [remove, cancel, save] = [await left('حذف'), await left('إلغاء'), await left('حفظ')];
  expect(remove).toBeGreaterThan(cancel);
  expect(cancel).toBeGreaterThan(save);
  const shown = editor(page).getByTestId('shown-time').first();
  await expect(shown).toHaveText('9:30 AM');
  expect(await shown.evaluate((element) => getComputedStyle(element).direction)).toBe('ltr');
  await editor(page).getByRole('button', { name: 'وقت البدء' }).click();
  await expect(page.getByRole('textbox', { name: 'الساعات' })).toBeVisible();
  await settled(page);
  const hours = (await page.getByRole('textbox', { name: 'الساعات' }).boundingBox())?.x ?? Number.NaN;
  const minutes = (await page.getByRole('textbox', { name: 'الدقائق' }).boundingBox())?.x ?? Number.NaN;
  expect(hours).toBeLessThan(minutes);
  await page.screenshot({ path: test.info().outputPath('time-picker-ar.png') });
});
