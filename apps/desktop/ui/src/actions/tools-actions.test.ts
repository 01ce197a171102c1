import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from 'sonner';
import { fakeDefaultQueue, installFakeHost } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';

vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

const [added] = readFixtures('from-backend/commands').get('get_downloads.answer') as unknown[];
const night = { ...fakeDefaultQueue, id: '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30', name: 'Night' };

beforeEach(() => {
  vi.resetModules();
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
  for (const level of ['info', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  delete window.__CORVANTILE_HOST__;
});

describe('reset all data', () => {
  it('holds every write, removes the keys, deletes the other queues, clears the back end, and reloads a second later', async () => {
    const fake = installFakeHost(window);
    for (const key of [
      'corvantile-downloads',
      'corvantile-categories',
      'corvantile-queues',
      'corvantile-settings',
      'corvantile-ui',
      'corvantile-last-folder',
      'corvantile-theme',
      'corvantile:lang',
    ]) {
      window.localStorage.setItem(key, '{"state":{},"version":0}');
    }
    const { resetAllData } = await import('@/actions/reset-all-data');
    const queues = (await import('@/stores/queues-store')).useQueuesStore;
    const settings = (await import('@/stores/settings-store')).useSettingsStore;
    queues.getState().addQueue({ ...night, post_action: 'none' });
    const reload = vi.fn();
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    await resetAllData(reload);
    expect(fake.calls.map((call) => call.command)).toEqual(['delete_queue', 'clear_all_downloads']);
    expect(fake.callsOf('delete_queue')).toEqual([{ id: night.id }]);
    // Changes arriving before the reload must not write the removed keys back.
    queues.getState().setSelectedQueue(night.id);
    settings.getState().updateSettings({ notify_sound: false });
    await vi.advanceTimersByTimeAsync(999);
    expect(reload).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(reload).toHaveBeenCalledOnce();
    expect(Object.keys(window.localStorage).sort()).toEqual(['corvantile-theme', 'corvantile:lang']);
    expect(toast.success).toHaveBeenCalledWith('All data cleared. Reloading…', {});
  });

  it('goes on when the back end refuses', async () => {
    const fake = installFakeHost(window);
    fake.respond('clear_all_downloads', { error: 'Database error: locked' });
    const { resetAllData } = await import('@/actions/reset-all-data');
    const reload = vi.fn();
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    await resetAllData(reload);
    await vi.advanceTimersByTimeAsync(1000);
    expect(reload).toHaveBeenCalledOnce();
    expect(console.warn).toHaveBeenCalledWith('Backend clear failed:', 'Database error: locked');
  });
});

describe('import data', () => {
  const file = (downloads: unknown) =>
    JSON.stringify({ version: '1.0', exportedAt: '2026-12-14T15:04:05.123Z', downloads, queues: [] });

  it.each([
    ['a file that is not JSON', 'not json', 'Could not import data'],
    ['a file without a version', '{"downloads": []}', 'This export file cannot be read'],
  ])('%s tells so and adds nothing', async (_name, text, message) => {
    const fake = installFakeHost(window);
    fake.respond('host:dialog.open', { value: ['/home/tester/export.json'] });
    fake.respond('host:fs.read_text', { value: text });
    const { importData } = await import('@/actions/import-data');
    await importData();
    expect(fake.callsOf('add_download')).toEqual([]);
    expect(toast.error).toHaveBeenCalledWith(message, {});
  });

  it('ends silently when the file dialog is cancelled', async () => {
    const fake = installFakeHost(window);
    fake.respond('host:dialog.open', { value: [] });
    const { importData } = await import('@/actions/import-data');
    await importData();
    expect(fake.calls.map((call) => call.command)).toEqual(['host:dialog.open']);
    expect(toast.error).not.toHaveBeenCalled();
    expect(toast.success).not.toHaveBeenCalled();
  });

  it('queues each good entry without starting it and counts successes and failures apart', async () => {
    const fake = installFakeHost(window);
    fake.respond('host:dialog.open', { value: ['/home/tester/export.json'] });
    fake.respond('host:fs.read_text', {
      value: file([
        { url: 'https://a.example/1.iso', destination: '/home/tester/Downloads', queue_id: night.id },
        { url: 'https://a.example/2.iso', destination: 'relative/dir' },
        { url: 'https://a.example/3.iso', destination: '/home/tester/Downloads' },
      ]),
    });
    fake.respond('add_download', (args) =>
      (args as { queue_id: string }).queue_id === night.id ? { error: 'Queue not found' } : { value: added },
    );
    const { importData } = await import('@/actions/import-data');
    await importData();
    expect(fake.callsOf('add_download')).toEqual([
      { url: 'https://a.example/1.iso', destination: '/home/tester/Downloads', queue_id: night.id, start_later: true },
      {
        url: 'https://a.example/3.iso',
        destination: '/home/tester/Downloads',
        queue_id: fakeDefaultQueue.id,
        start_later: true,
      },
    ]);
    expect(toast.success).toHaveBeenCalledWith('Imported 1 download(s)', {});
    expect(toast.error).toHaveBeenCalledWith('2 download(s) could not be imported', {});
  });
});

describe('the developer tools from the Tools menu', () => {
  it('asks the program, and shows its refusal outside a development build', async () => {
    const fake = installFakeHost(window);
    fake.respond('host:webview.toggle_devtools', { error: 'Host operation webview.toggle_devtools is not allowed' });
    const { openDevtools } = await import('@/actions/toggle-devtools');
    await openDevtools();
    expect(fake.calls.map((call) => call.command)).toEqual(['host:webview.toggle_devtools']);
    expect(toast.error).toHaveBeenCalledWith('Could not show or hide DevTools', {
      description: 'Host operation webview.toggle_devtools is not allowed',
    });
  });
});
