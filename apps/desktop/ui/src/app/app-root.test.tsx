import { act, render, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeSettings, installFakeHost, type FakeHostControl } from '@/testing/fake-host';

vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn() }, Toaster: () => null }));

// Each test mounts the interface from fresh modules. The first import of its modules and of the dialogs' code
// transforms them, which takes a loaded machine many seconds: done once, while this file is collected, so that no
// test's time pays for it.
await import('@/app/app-root');
await (await import('@/app/app-dialogs')).preloadDialogs();
// Each test still evaluates the whole interface afresh and waits for a dialog's code: at a load of 30 that has
// taken more than the suite's 20 s.
vi.setConfig({ testTimeout: 60_000 });

let fake: FakeHostControl | undefined;

async function mount() {
  vi.resetModules();
  const { AppRoot } = await import('@/app/app-root');
  const ui = (await import('@/stores/ui-store')).useUiStore;
  const intake = await import('@/lib/link-intake');
  const settings = (await import('@/stores/settings-store')).useSettingsStore;
  await act(async () => {
    render(
      <div>
        <input data-testid="field" />
        <AppRoot />
      </div>,
    );
  });
  return { ui, intake, settings };
}

function paste(target: EventTarget, text: string): boolean {
  const event = new Event('paste', { bubbles: true, cancelable: true }) as Event & { clipboardData: unknown };
  event.clipboardData = { getData: (type: string) => (type === 'text/plain' ? text : '') };
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

beforeEach(() => {
  for (const level of ['info', 'warn', 'error', 'debug'] as const)
    vi.spyOn(console, level).mockImplementation(() => undefined);
  window.matchMedia = vi
    .fn()
    .mockReturnValue({ matches: false, addEventListener: vi.fn(), removeEventListener: vi.fn() });
});
afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__CORVANTILE_HOST__;
  fake = undefined;
});

describe('pasted links', () => {
  it('open the new-download dialog for one link and the batch dialog for several, but not inside a text field', async () => {
    const { ui, intake } = await mount();
    expect(paste(document.body, 'see https://a.example/1.iso')).toBe(true);
    expect(ui.getState()).toMatchObject({
      showNewDownloadDialog: true,
      showBatchImportDialog: false,
      urlIntakeNonce: 1,
    });
    // The dialog has taken the link from its buffer.
    await waitFor(() =>
      expect((document.getElementById('url') as HTMLInputElement | null)?.value).toBe('https://a.example/1.iso'),
    );
    expect(intake.takeNewDownloadUrls()).toEqual([]);
    paste(document.body, 'https://a.example/1 https://a.example/2');
    expect(ui.getState()).toMatchObject({
      showNewDownloadDialog: false,
      showBatchImportDialog: true,
      urlIntakeNonce: 2,
    });
    expect(paste(document.querySelector('[data-testid=field]') as Element, 'https://a.example/3')).toBe(false);
    expect(paste(document.body, 'no links here')).toBe(false);
    expect(ui.getState().urlIntakeNonce).toBe(2);
  });
});

describe('start-up inside the desktop program', () => {
  it('listens before it is ready, reconciles after, hears set-download-url and expands "~" once loaded', async () => {
    fake = installFakeHost(window);
    fake.respond('get_settings', {
      value: { ...fakeSettings, default_download_path: '~/Downloads/Corvantile Downloader' },
    });
    const { ui, settings } = await mount();
    await waitFor(() => expect(fake?.callsOf('update_settings')).toHaveLength(1));
    // The sidebar's schedule countdown asks for itself as soon as it is drawn; it is not part of the start-up. The
    // desktop set-up's host operations run beside the loading.
    const commands = fake.calls
      .map((call) => call.command)
      .filter((command) => command !== 'get_queue_schedules' && !command.startsWith('host:'));
    expect(fake.isReady()).toBe(true);
    expect(commands.slice(0, 3)).toEqual(['get_settings', 'get_credentials', 'get_downloads']);
    expect(fake.listenerCount('download-progress')).toBe(1);
    expect(settings.getState().settings.default_download_path).toBe('/home/tester/Downloads/Corvantile Downloader');
    expect(
      (fake.callsOf('update_settings')[0] as { settings: { default_download_path: string } }).settings
        .default_download_path,
    ).toBe('/home/tester/Downloads/Corvantile Downloader');
    act(() => fake?.emit('set-download-url', 'https://a.example/deep.iso'));
    expect(ui.getState().showNewDownloadDialog).toBe(true);
  });

  it('leaves "~" alone when the settings could not be loaded', async () => {
    fake = installFakeHost(window);
    fake.respond('get_settings', { error: 'Core not initialized' });
    const { settings } = await mount();
    // Once the start-up has run to its end and what it changed is drawn, nothing asked for the home folder.
    await waitFor(() => expect(fake?.isReady()).toBe(true));
    await act(async () => {});
    expect(settings.getState()).toMatchObject({ loaded: true, loadSucceeded: false });
    expect(fake.callsOf('host:path.home')).toEqual([]);
    expect(fake.callsOf('update_settings')).toEqual([]);
  });
});

describe('dialogs', () => {
  class NoResize {
    observe() {}
    unobserve() {}
    disconnect() {}
  }
  type Ui = Awaited<ReturnType<typeof mount>>['ui'];
  it.each<[string, (ui: Ui, open: boolean) => void]>([
    ['new-download', (ui, open) => ui.getState().setShowNewDownloadDialog(open)],
    ['batch', (ui, open) => ui.getState().setShowBatchImportDialog(open)],
    ['settings', (ui, open) => ui.getState().setShowSettingsDialog(open)],
    ['queue manager', (ui, open) => ui.getState().setShowQueueManagerDialog(open)],
    ['queue editor', (ui, open) => (open ? ui.getState().openQueueEditor(null) : ui.getState().closeQueueEditor())],
    ['about', (ui, open) => ui.getState().setShowAboutDialog(open)],
  ])(
    'the %s dialog is drawn on its first opening, goes on closing and comes back on the next',
    async (_name, setOpen) => {
      vi.stubGlobal('ResizeObserver', NoResize);
      const { ui } = await mount();
      expect(document.querySelector('[role=dialog]')).toBeNull();
      // A first opening loads the dialog's code.
      act(() => setOpen(ui, true));
      await waitFor(() => expect(document.querySelector('[role=dialog]')).not.toBeNull());
      act(() => setOpen(ui, false));
      await waitFor(() => expect(document.querySelector('[role=dialog]')).toBeNull());
      act(() => setOpen(ui, true));
      expect(document.querySelector('[role=dialog]')).not.toBeNull();
    },
  );
});

describe('the stored language', () => {
  it.each([
    ['fr', 'Annuler'],
    ['ar', 'إلغاء'],
  ])('%s has its catalogue loaded before the first render', async (language, cancel) => {
    window.localStorage.setItem('corvantile:lang', language);
    vi.resetModules();
    const { restoreBeforeFirstRender } = await import('@/app/startup');
    const { i18n } = await import('@/i18n/i18n');
    await restoreBeforeFirstRender();
    expect(i18n.language).toBe(language);
    expect(i18n.t('common.cancel')).toBe(cancel);
  });
});
