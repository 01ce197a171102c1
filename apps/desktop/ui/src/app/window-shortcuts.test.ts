import { waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Download } from '@/lib/contract/records';
import { installFakeHost } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';

vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

const [base] = readFixtures('from-backend/commands').get('get_downloads.answer') as Download[];
const otherQueue = '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30';
const record = (n: number, changes: Partial<Download>): Download => ({
  ...(base as Download),
  id: `00000000-0000-4000-8000-00000000000${n}`,
  ...changes,
});

async function setUp() {
  vi.resetModules();
  const shortcuts = await import('@/app/window-shortcuts');
  const downloads = (await import('@/stores/downloads-store')).useDownloadsStore;
  const queues = (await import('@/stores/queues-store')).useQueuesStore;
  const ui = (await import('@/stores/ui-store')).useUiStore;
  const settings = (await import('@/stores/settings-store')).useSettingsStore;
  const press = (key: string, held: KeyboardEventInit = {}, target: EventTarget = document.body) => {
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...held });
    target.addEventListener('keydown', (heard) => shortcuts.handleWindowKey(heard as KeyboardEvent), { once: true });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  };
  return { press, downloads, queues, ui, settings };
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__CORVANTILE_HOST__;
  document.body.innerHTML = '';
});

describe('the window shortcuts', () => {
  it('open the dialogs and take the key from the browser', async () => {
    const { press, ui } = await setUp();
    expect(press('n', { ctrlKey: true })).toBe(true);
    expect(press('I', { metaKey: true, shiftKey: true })).toBe(true);
    expect(press(',', { ctrlKey: true })).toBe(true);
    expect(press('j', { ctrlKey: true })).toBe(true);
    expect(ui.getState()).toMatchObject({
      showNewDownloadDialog: true,
      showBatchImportDialog: true,
      showSettingsDialog: true,
      showQueueManagerDialog: true,
    });
    expect(press('x', { ctrlKey: true })).toBe(false);
  });

  it('leave keys alone in a text field and while any dialog is open', async () => {
    const { press, ui } = await setUp();
    const field = document.body.appendChild(document.createElement('input'));
    expect(press('n', { ctrlKey: true }, field)).toBe(false);
    const dialog = document.body.appendChild(document.createElement('div'));
    for (const role of ['dialog', 'alertdialog']) {
      dialog.setAttribute('role', role);
      expect(press('n', { ctrlKey: true })).toBe(false);
    }
    expect(ui.getState().showNewDownloadDialog).toBe(false);
  });

  it('select exactly the shown rows, clear them with Escape, and ask before deleting only with a selection', async () => {
    const { press, downloads, queues, ui } = await setUp();
    const store = downloads.getState();
    store.addDownload(record(1, { filename: 'alpha.iso', status: 'paused' }));
    store.addDownload(record(2, { filename: 'beta.iso', status: 'completed' }));
    store.addDownload(record(3, { filename: 'alpha-2.iso', status: 'paused', queue_id: otherQueue }));
    store.addDownload(record(4, { filename: 'gamma.iso', status: 'paused' }));
    expect(press('Delete')).toBe(true);
    expect(ui.getState().showBulkDeleteDialog).toBe(false);
    store.setFilter('paused');
    store.setSearchQuery('alpha');
    queues.getState().setSelectedQueue(base?.queue_id ?? null);
    press('a', { ctrlKey: true });
    expect([...downloads.getState().selectedIds]).toEqual([record(1, {}).id]);
    press('Backspace');
    expect(ui.getState().showBulkDeleteDialog).toBe(true);
    press('Escape');
    expect(downloads.getState().selectedIds.size).toBe(0);
  });

  it('toggle the developer tools only in developer mode inside the program', async () => {
    const { press, settings } = await setUp();
    expect(press('d', { ctrlKey: true, altKey: true })).toBe(false);
    const fake = installFakeHost(window);
    expect(press('d', { ctrlKey: true, altKey: true })).toBe(false);
    settings.setState({ settings: { ...settings.getState().settings, dev_mode: true } });
    fake.respond('host:webview.toggle_devtools', { error: 'Host operation webview.toggle_devtools is not allowed' });
    expect(press('d', { ctrlKey: true, altKey: true })).toBe(true);
    expect(fake.callsOf('host:webview.toggle_devtools')).toEqual([{}]);
  });
  it('act on every accelerator the native menus show, once each, and leave them alone in a field', async () => {
    const { press, ui } = await setUp();
    const { buildAppMenu, buildTrayMenu } = await import('@/features/desktop-integration/menu-tables');
    const { i18n } = await import('@/i18n/i18n');
    const fake = installFakeHost(window);
    fake.respond('host:dialog.save', { value: null });
    fake.respond('host:dialog.open', { value: [] });
    type Entry = ReturnType<typeof buildTrayMenu>[number];
    const accelerators = (entries: readonly Entry[]): string[] =>
      entries.flatMap((entry) => (entry.kind === 'item' && entry.accelerator ? [entry.accelerator] : []));
    const shown = new Set([
      ...accelerators(buildTrayMenu(i18n.t)),
      ...buildAppMenu(i18n.t, []).flatMap((submenu) => accelerators(submenu.items)),
    ]);
    const pressOf = (accelerator: string, target?: EventTarget) => {
      const parts = accelerator.split('+');
      const key = (parts.at(-1) ?? '').toLowerCase();
      return press(
        parts.includes('Shift') ? key.toUpperCase() : key,
        { ctrlKey: parts.includes('CmdOrCtrl'), shiftKey: parts.includes('Shift') },
        target,
      );
    };
    const field = document.body.appendChild(document.createElement('input'));
    for (const accelerator of shown) expect(pressOf(accelerator, field), accelerator).toBe(false);
    expect(fake.callsOf('host:process.exit')).toEqual([]);
    for (const accelerator of shown) expect(pressOf(accelerator), accelerator).toBe(true);
    expect(ui.getState()).toMatchObject({ showBatchImportDialog: true, sidebarCollapsed: true });
    await waitFor(() => expect(fake.callsOf('host:process.exit')).toEqual([{ code: 0 }]));
    expect(fake.callsOf('host:dialog.save')).toHaveLength(1);
    expect(fake.callsOf('host:dialog.open')).toHaveLength(1);
  });
});
