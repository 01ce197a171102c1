import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '@/i18n/i18n';
import { SettingsDialog } from '@/features/settings/settings-dialog';
import type { SiteCredential } from '@/lib/contract/records';
import { installFakeHost, fakeSettings, type FakeHostControl } from '@/testing/fake-host';
import { useCredentialsStore } from '@/stores/credentials-store';
import { defaultSettings, useSettingsStore, type Settings } from '@/stores/settings-store';
import { useUiStore } from '@/stores/ui-store';

vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

class NoResize {
  observe() {}
  unobserve() {}
  disconnect() {}
}

const secrets = ['stored-secret-1', 'typed-secret-2', 'edited-secret-3', 'proxy-secret-4'];
const stored: SiteCredential = {
  id: '6f1e2d3c-4b5a-4968-8776-655443322110',
  domain: 'files.example.com',
  protocol: 'any',
  username: 'ana',
  password: 'stored-secret-1',
  enabled: true,
  created_at: '2026-01-02T03:04:05.000Z',
  last_used_at: '2026-02-03T04:05:06.000Z',
  notes: null,
};

let fake: FakeHostControl;
beforeEach(() => {
  vi.stubGlobal('ResizeObserver', NoResize);
  fake = installFakeHost(window);
  fake.respond('get_credentials', { value: [stored] });
  const settings = {
    ...defaultSettings,
    ...fakeSettings,
    proxy: { ...fakeSettings.proxy, password: 'proxy-secret-4' },
  } as Settings;
  useSettingsStore.setState({ settings, loaded: true, loadSucceeded: true, loadError: null });
  useCredentialsStore.setState({ credentials: [] });
  useUiStore.setState({ showSettingsDialog: false });
  for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const)
    vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => {
  // Whatever a test did, no password reached the console.
  const written = JSON.stringify(
    (['log', 'info', 'warn', 'error', 'debug'] as const).flatMap((level) => vi.mocked(console[level]).mock.calls),
  );
  for (const secret of secrets) expect(written).not.toContain(secret);
  delete window.__CORVANTILE_HOST__;
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

async function openLogins() {
  render(<SettingsDialog aboutPanel={null} />);
  act(() => useUiStore.getState().setShowSettingsDialog(true));
  fireEvent.click(within(screen.getByTestId('settings-tabs')).getByRole('button', { name: /Saved logins/ }));
  await waitFor(() => expect(screen.getAllByTestId('login-row')).toHaveLength(1));
}
const form = () => screen.getByTestId('login-form');
const type = (label: string, text: string) =>
  fireEvent.change(within(form()).getByLabelText(label), { target: { value: text } });
const rows = () => screen.queryAllByTestId('login-row');
const sent = (command: string) => (fake.callsOf(command).at(-1) as { credential: SiteCredential }).credential;

describe('the saved logins', () => {
  it('adds a login to the list only once the back end has answered, and keeps the form when it refuses', async () => {
    await openLogins();
    fireEvent.click(screen.getByRole('button', { name: 'Add login' }));
    type('Domain', ' *.mirror.test ');
    type('Username', 'bo');
    const save = within(form()).getByRole('button', { name: 'Save' });
    expect((save as HTMLButtonElement).disabled).toBe(true);
    type('Password', 'typed-secret-2');

    fake.respondOnce('add_credential', { error: 'UNIQUE constraint failed' });
    fireEvent.click(save);
    await waitFor(() =>
      expect(console.error).toHaveBeenCalledWith('Failed to save credential:', 'UNIQUE constraint failed'),
    );
    expect(rows()).toHaveLength(1);
    expect((within(form()).getByLabelText('Password') as HTMLInputElement).value).toBe('typed-secret-2');

    let answerAdd = () => {};
    const answered = new Promise<void>((resolve) => (answerAdd = resolve));
    fake.respondOnce('add_credential', (args) => ({
      value: (args as { credential: SiteCredential }).credential,
      until: answered,
    }));
    fireEvent.keyDown(within(form()).getByLabelText('Username'), { key: 'Enter' });
    fireEvent.keyDown(within(form()).getByLabelText('Username'), { key: 'Enter' });
    await waitFor(() => expect(fake.callsOf('add_credential')).toHaveLength(2));
    expect(rows()).toHaveLength(1);
    answerAdd();
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(fake.callsOf('add_credential')).toHaveLength(2);
    expect(screen.queryByTestId('login-form')).toBeNull();
    expect(sent('add_credential')).toMatchObject({
      domain: ' *.mirror.test ',
      protocol: 'https',
      username: 'bo',
      enabled: true,
      notes: null,
      last_used_at: null,
    });
    expect(sent('add_credential').created_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    // Enter in the login form never saves the settings around it.
    expect(fake.callsOf('update_settings')).toEqual([]);
  });

  it('edits a login in place, keeping its id, times and a protocol the form does not offer', async () => {
    await openLogins();
    fireEvent.click(within(rows()[0] as HTMLElement).getByRole('button', { name: 'Edit login' }));
    type('Password', 'edited-secret-3');
    type('Notes (optional)', 'Premium');
    fireEvent.click(within(form()).getByRole('switch'));
    fake.respondOnce('update_credential', (args) => ({ value: (args as { credential: SiteCredential }).credential }));
    fireEvent.click(within(form()).getByRole('button', { name: 'Update' }));
    await waitFor(() => expect(screen.queryByTestId('login-form')).toBeNull());
    expect(sent('update_credential')).toEqual({
      ...stored,
      password: 'edited-secret-3',
      notes: 'Premium',
      enabled: false,
    });
    expect(rows()).toHaveLength(1);
    expect(rows()[0]?.textContent).toContain('Off');
  });

  it('keeps a row whose deletion fails and removes it once a deletion succeeds', async () => {
    await openLogins();
    fake.respondOnce('delete_credential', { error: 'database is locked' });
    fireEvent.click(within(rows()[0] as HTMLElement).getByRole('button', { name: 'Delete' }));
    await waitFor(() =>
      expect(console.error).toHaveBeenCalledWith('Failed to delete credential:', 'database is locked'),
    );
    expect(rows()).toHaveLength(1);
    fireEvent.click(within(rows()[0] as HTMLElement).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(rows()).toHaveLength(0));
    expect(fake.callsOf('delete_credential')).toEqual([{ id: stored.id }, { id: stored.id }]);
  });

  it('shows a password in clear only after a click, and masks it again once the dialog has closed', async () => {
    await openLogins();
    const password = () => within(rows()[0] as HTMLElement).getByTestId('login-password').textContent;
    expect(password()).toBe('••••••••');
    expect(document.body.textContent).not.toContain('stored-secret-1');
    fireEvent.click(within(rows()[0] as HTMLElement).getByRole('button', { name: 'Show password' }));
    expect(password()).toBe('stored-secret-1');
    act(() => useUiStore.getState().setShowSettingsDialog(false));
    act(() => useUiStore.getState().setShowSettingsDialog(true));
    await waitFor(() => expect(rows()).toHaveLength(1));
    expect(password()).toBe('••••••••');
  });
});
