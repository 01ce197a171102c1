import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '@/i18n/i18n';
import { SettingsDialog } from '@/features/settings/settings-dialog';
import { installFakeHost, fakeSettings, type FakeHostControl } from '@/testing/fake-host';
import { defaultSettings, useSettingsStore, type Settings } from '@/stores/settings-store';
import { useUiStore } from '@/stores/ui-store';
import { useUpdateStore } from '@/stores/update-store';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

class NoResize {
  observe() {}
  unobserve() {}
  disconnect() {}
}

const proxySecret = 'proxy-secret-1';
const storedSettings = {
  ...defaultSettings,
  ...fakeSettings,
  proxy: { ...fakeSettings.proxy, http_proxy: 'http://proxy.test:3128', username: 'ana', password: proxySecret },
  temp_storage: { mode: 'custom', custom_path: '/fast/scratch' },
} as Settings;

let fake: FakeHostControl;
beforeEach(() => {
  vi.stubGlobal('ResizeObserver', NoResize);
  fake = installFakeHost(window);
  useSettingsStore.setState({ settings: storedSettings, loaded: true, loadSucceeded: true, loadError: null });
  useUiStore.setState({ showSettingsDialog: false });
  for (const level of ['info', 'warn', 'error', 'debug'] as const)
    vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__CORVANTILE_HOST__;
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  Object.values(toasts).forEach((mock) => mock.mockReset());
});

function openDialog() {
  render(<SettingsDialog aboutPanel={<p>About panel</p>} />);
  act(() => useUiStore.getState().setShowSettingsDialog(true));
}
const tab = (name: RegExp) =>
  fireEvent.click(within(screen.getByTestId('settings-tabs')).getByRole('button', { name }));
const type = (label: string | RegExp, text: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value: text } });
const saveButton = () => screen.getByRole('button', { name: /Save changes|Saving/ }) as HTMLButtonElement;
const sentSettings = () =>
  (fake.callsOf('update_settings') as Array<{ settings: Settings }>).map((args) => args.settings);
const settled = () => waitFor(() => expect(saveButton().textContent).not.toContain('Saving'));

describe('saving the settings', () => {
  it('sends one update_settings with the numbers put into their ranges, the other proxy and storage keys kept, and closes once accepted', async () => {
    let answerSave = () => {};
    fake.respondOnce('update_settings', { value: null, until: new Promise<void>((resolve) => (answerSave = resolve)) });
    openDialog();
    type('Retries', '50');
    type('Retry delay (seconds)', '0');
    type('Global speed limit', '512');
    expect(screen.getByTestId('speed-limit-current').textContent).toContain('512 KB/s');
    fireEvent.click(screen.getByRole('radio', { name: /Application data/ }));
    tab(/Extensions/);
    type('Browser integration port', '2');
    // Typing on the way to 2048 keeps what was typed until the field is left.
    expect((screen.getByLabelText('Browser integration port') as HTMLInputElement).value).toBe('2');
    fireEvent.blur(screen.getByLabelText('Browser integration port'));
    expect((screen.getByLabelText('Browser integration port') as HTMLInputElement).value).toBe('1024');
    type('Browser integration port', '2');
    tab(/Proxy/);
    fireEvent.click(screen.getByRole('radio', { name: /No proxy/ }));
    fireEvent.click(saveButton());

    await waitFor(() => expect(sentSettings()).toHaveLength(1));
    expect(useSettingsStore.getState().settings.max_retries).toBe(5);
    expect(useUiStore.getState().showSettingsDialog).toBe(true);
    answerSave();
    await waitFor(() => expect(useUiStore.getState().showSettingsDialog).toBe(false));
    expect(sentSettings()).toHaveLength(1);
    expect(sentSettings()[0]).toMatchObject({
      max_retries: 20,
      retry_delay_seconds: 30,
      global_speed_limit: 524288,
      browser_integration_port: 1024,
      proxy: { mode: 'none', http_proxy: 'http://proxy.test:3128', username: 'ana', password: proxySecret },
      temp_storage: { mode: 'appdata', custom_path: '/fast/scratch' },
    });
    expect(useSettingsStore.getState().settings).toMatchObject({
      max_retries: 20,
      browser_integration_port: 1024,
      proxy: { mode: 'none' },
    });
    const logged = JSON.stringify(
      (['info', 'warn', 'error', 'debug'] as const).flatMap((level) => vi.mocked(console[level]).mock.calls),
    );
    expect(logged).toContain('"password":"***"');
    expect(logged).not.toContain(proxySecret);
  });

  it('keeps the dialog, its working copy and the store as they were when the back end refuses, and shows its text', async () => {
    fake.respondOnce('update_settings', { error: 'database is locked' });
    openDialog();
    type('Retries', '9');
    fireEvent.click(saveButton());
    await settled();
    expect(toasts.error).toHaveBeenCalledWith(
      'Could not save the settings',
      expect.objectContaining({ description: 'database is locked' }),
    );
    expect(useUiStore.getState().showSettingsDialog).toBe(true);
    expect((screen.getByLabelText('Retries') as HTMLInputElement).value).toBe('9');
    expect(useSettingsStore.getState().settings.max_retries).toBe(5);
    expect(saveButton().disabled).toBe(false);
  });

  it('sends the theme, a refused save and the next theme in the order they were asked for', async () => {
    fake.respondOnce('update_settings', { value: null, delayMs: 60 });
    fake.respondOnce('update_settings', { error: 'refused' });
    openDialog();
    tab(/Appearance/);
    fireEvent.click(screen.getByRole('button', { name: 'Dark' }));
    tab(/Downloads/);
    type('Retries', '9');
    fireEvent.click(saveButton());
    await settled();
    tab(/Appearance/);
    fireEvent.click(screen.getByRole('button', { name: 'Light' }));
    await waitFor(() => expect(sentSettings()).toHaveLength(3));
    expect(sentSettings().map((sent) => [sent.theme, sent.max_retries])).toEqual([
      ['dark', 5],
      ['dark', 9],
      ['light', 5],
    ]);
    expect(useSettingsStore.getState().settings).toMatchObject({ theme: 'light', max_retries: 5 });
  });

  it('refills the working copy when the stored settings change, dropping unsaved edits, and Cancel throws edits away', () => {
    openDialog();
    type('Retries', '9');
    expect(saveButton().disabled).toBe(false);
    act(() => useSettingsStore.setState({ settings: { ...storedSettings, default_segments: 8 } }));
    expect((screen.getByLabelText('Retries') as HTMLInputElement).value).toBe('5');
    expect((screen.getByLabelText('Segments per download') as HTMLInputElement).value).toBe('8');
    expect(saveButton().disabled).toBe(true);

    tab(/Proxy/);
    fireEvent.click(screen.getByRole('radio', { name: /Manual/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(useUiStore.getState().showSettingsDialog).toBe(false);
    act(() => useUiStore.getState().setShowSettingsDialog(true));
    expect(screen.getByRole('button', { name: /Downloads/, current: 'page' })).toBeTruthy();
    expect(fake.callsOf('update_settings')).toEqual([]);
    expect(fake.callsOf('get_credentials').length).toBeGreaterThanOrEqual(3);
  });
});

describe('the appearance', () => {
  it('applies the theme and language as chosen, and Cancel puts back those of the opening', () => {
    openDialog();
    tab(/Appearance/);
    fireEvent.click(screen.getByRole('button', { name: /Dark/ }));
    act(() => useSettingsStore.getState().updateSettings({ language: 'fr' }));
    expect(useSettingsStore.getState().settings).toMatchObject({ theme: 'dark', language: 'fr' });
    fireEvent.click(screen.getByRole('button', { name: /Annuler|Cancel/ }));
    expect(useSettingsStore.getState().settings).toMatchObject({
      theme: storedSettings.theme,
      language: storedSettings.language,
      font: storedSettings.font,
    });
  });

  it('keeps a language chosen alone when saved: the choice is a change to save', async () => {
    openDialog();
    expect(saveButton().disabled).toBe(true);
    act(() => useSettingsStore.getState().updateSettings({ language: 'fr' }));
    expect(saveButton().disabled).toBe(false);
    fireEvent.click(saveButton());
    await waitFor(() => expect(useUiStore.getState().showSettingsDialog).toBe(false));
    expect(useSettingsStore.getState().settings.language).toBe('fr');
  });
});

describe('the version button', () => {
  it('shows the running version, marks a ready update and opens the About tab without a footer', async () => {
    act(() => useUpdateStore.getState().setStatus('ready', '2.4.0'));
    openDialog();
    const version = await screen.findByRole('button', { name: /v1\.0\.0/ });
    expect(version.textContent).toContain('Update');
    fireEvent.click(version);
    expect(screen.getByText('About panel')).toBeTruthy();
    expect(screen.queryByTestId('settings-footer')).toBeNull();
    act(() => useUpdateStore.getState().setStatus('idle'));
    expect(version.textContent).not.toContain('Update');
  });
});

describe('before the stored settings have been read', () => {
  it('shows the load error and Try again, keeps Save disabled, and a theme click changes the page only', async () => {
    useSettingsStore.setState({ settings: defaultSettings, loadSucceeded: false, loadError: 'Core not initialized' });
    openDialog();
    const warning = screen.getByTestId('settings-load-warning');
    expect(warning.textContent).toContain('Core not initialized');
    type('Retries', '9');
    expect(saveButton().disabled).toBe(true);
    fireEvent.submit(saveButton().closest('form') as HTMLFormElement);
    tab(/Appearance/);
    fireEvent.click(screen.getByRole('button', { name: 'Dark' }));
    expect(useSettingsStore.getState().settings.theme).toBe('dark');
    await waitFor(() => expect(console.warn).toHaveBeenCalled());
    expect(fake.callsOf('update_settings')).toEqual([]);

    fireEvent.click(within(warning).getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(screen.queryByTestId('settings-load-warning')).toBeNull());
    expect(useSettingsStore.getState().settings.theme).toBe('system');
    expect(fake.callsOf('update_settings')).toEqual([]);
  });
});
