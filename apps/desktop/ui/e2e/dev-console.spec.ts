import { expect, test, type Page } from '@playwright/test';
import { fakeSettings } from '../src/testing/fake-host';
import { callsOf, downloadRecord, openWithDownloads, row } from './downloads-page';
import { collectPageErrors } from './page-errors';

// Eight test runs share this machine's cores: the page may take a while to start.

const logRecord = (level: string, message: string) => [
  'backend-log',
  { level, message, target: 'engine', module: 'engine', file: 'engine.cpp', line: 12, fields: { id: 7 } },
];
const data = '{"module":"engine","file":"engine.cpp","line":12,"fields":{"id":7}}';
// "[time of day] LEVEL [target] message data", the time as the page's locale writes it.
const line = (level: string, message: string) =>
  new RegExp(`^\\[[^\\]]+\\] ${level} \\[engine\\] ${message} ${data.replace(/[{}[\]]/g, '\\$&')}$`);

async function openConsole(page: Page) {
  await page.setViewportSize({ width: 1400, height: 900 });
  await openWithDownloads(page, [downloadRecord(1)], { get_settings: { value: { ...fakeSettings, dev_mode: true } } });
  await page.evaluate(
    (batch) =>
      (
        window as unknown as { __CORVANTILE_FAKE__: { emitBatch(items: unknown[]): void } }
      ).__CORVANTILE_FAKE__.emitBatch(batch),
    [logRecord('info', 'engine started'), logRecord('warn', 'slow mirror'), logRecord('error', 'disk full')],
  );
  const list = page.getByRole('listbox', { name: 'Developer console' });
  await expect(list.getByRole('option')).toHaveCount(3);
  return list;
}

const clipboard = async (page: Page) =>
  ((await callsOf(page, 'host:clipboard.write_text')) as Array<{ text: string }>).map(({ text }) => text);

async function copyFrom(page: Page, entry: string, item: string) {
  await page.getByRole('listbox', { name: 'Developer console' }).getByText(entry).click({ button: 'right' });
  await page.getByRole('menuitem', { name: item }).click();
  await expect(page.getByRole('menu')).toHaveCount(0);
}

test('Ctrl+A in the console selects its entries only, and "Copy selected" writes them to the clipboard in order', async ({
  page,
}) => {
  const errors = collectPageErrors(page);
  const list = await openConsole(page);
  await list.getByText('engine started').click();
  await page.keyboard.press('Control+A');
  await expect(list.locator('[role=option][aria-selected=true]')).toHaveCount(3);
  await expect(row(page, 1)).not.toHaveAttribute('data-selected');
  await copyFrom(page, 'slow mirror', 'Copy selected');
  await expect.poll(() => clipboard(page)).toHaveLength(1);
  const [text = ''] = await clipboard(page);
  const lines = text.split('\n');
  expect(lines).toHaveLength(3);
  expect(lines[0]).toMatch(line('INFO', 'engine started'));
  expect(lines[1]).toMatch(line('WARN', 'slow mirror'));
  expect(lines[2]).toMatch(line('ERROR', 'disk full'));
  expect(errors).toEqual([]);
});

test('"Copy message" writes the entry under the pointer and "Copy all messages" the entries the filter shows', async ({
  page,
}) => {
  const list = await openConsole(page);
  await copyFrom(page, 'disk full', 'Copy message');
  await expect.poll(() => clipboard(page)).toHaveLength(1);
  expect((await clipboard(page))[0]).toMatch(line('ERROR', 'disk full'));

  await page.getByRole('button', { name: 'Warnings' }).click();
  await expect(list.getByRole('option')).toHaveCount(1);
  await copyFrom(page, 'slow mirror', 'Copy all messages');
  await expect.poll(() => clipboard(page)).toHaveLength(2);
  expect((await clipboard(page))[1]).toMatch(line('WARN', 'slow mirror'));
});
