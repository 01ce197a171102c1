import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import '@/i18n/i18n';
import { CredentialPrompt } from '@/features/credentials/credential-prompt';
import type { SiteCredential } from '@/lib/contract/records';
import { useCredentialsStore, type CredentialRequest } from '@/stores/credentials-store';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';
import { user } from '@/testing/user';

const secret = 'pa55-not-for-logs';
const downloadId = '7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45';
const demand = (domain: string, url = `https://${domain}/file.iso`): CredentialRequest => ({
  downloadId,
  domain,
  url,
  statusCode: 401,
});

let serial = 0;
function login(changes: Partial<SiteCredential>): SiteCredential {
  serial += 1;
  return {
    id: `00000000-0000-4000-8000-${String(serial).padStart(12, '0')}`,
    domain: 'files.example.org',
    protocol: 'any',
    username: 'ana',
    password: 'old',
    enabled: true,
    created_at: '2024-05-01T09:30:00.000Z',
    last_used_at: null,
    notes: 'kept',
    ...changes,
  };
}

class NoResize {
  observe() {}
  unobserve() {}
  disconnect() {}
}

let fake: FakeHostControl;
let consoleSpies: MockInstance[];
beforeEach(() => {
  vi.stubGlobal('ResizeObserver', NoResize);
  fake = installFakeHost(window);
  const echo = (args: unknown) => ({ value: (args as { credential: SiteCredential }).credential });
  fake.respond('add_credential', echo);
  fake.respond('update_credential', echo);
  consoleSpies = (['log', 'info', 'warn', 'error', 'debug'] as const).map((level) =>
    vi.spyOn(console, level).mockImplementation(() => undefined),
  );
  useCredentialsStore.setState({ credentials: [], pendingRequest: null });
});
afterEach(() => {
  // Whatever happened, the password never reached the console.
  const written = consoleSpies
    .flatMap((spy) => spy.mock.calls)
    .map((call) => JSON.stringify(call, (_key, value: unknown) => (value instanceof Error ? value.message : value)));
  expect(written.filter((line) => line.includes(secret))).toEqual([]);
  delete window.__CORVANTILE_HOST__;
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function openPrompt(request: CredentialRequest, credentials: SiteCredential[] = []) {
  useCredentialsStore.setState({ credentials });
  render(<CredentialPrompt />);
  act(() => useCredentialsStore.getState().setPendingRequest(request));
}
const usernameField = () => screen.getByLabelText('Username') as HTMLInputElement;
const passwordField = () => screen.getByLabelText('Password') as HTMLInputElement;
const commands = () => fake.calls.map((call) => call.command);
async function signIn(username: string | null, options: { remember?: boolean } = {}) {
  if (username !== null) fireEvent.change(usernameField(), { target: { value: username } });
  fireEvent.change(passwordField(), { target: { value: secret } });
  if (options.remember === false) fireEvent.click(screen.getByRole('switch'));
  await user.type(passwordField(), '{Enter}');
}

describe('filling the prompt', () => {
  const disabled = login({ enabled: false, username: 'off' });
  const wildcard = login({ domain: '*.files.example.org', username: 'wild' });
  const httpsOnly = login({ protocol: 'https', username: 'secure' });
  const httpOnly = login({ protocol: 'http', username: 'plain' });
  const anyOne = login({ username: 'first' });
  const anyTwo = login({ username: 'second' });
  it.each<[string, string, SiteCredential[], string]>([
    ['no saved login', 'https://files.example.org/a', [], ''],
    ['a disabled login or a "*." domain', 'https://files.example.org/a', [disabled, wildcard], ''],
    ['protocol "any", the first in list order', 'https://files.example.org/a', [disabled, anyOne, anyTwo], 'first'],
    ["the link's scheme", 'http://files.example.org/a', [httpsOnly, httpOnly], 'plain'],
    ['another scheme', 'http://files.example.org/a', [httpsOnly], ''],
    ['an unreadable link, which only "any" matches', 'not a link', [httpOnly, anyTwo], 'second'],
  ])('with %s', (_case, url, credentials, username) => {
    openPrompt(demand('files.example.org', url), credentials);
    expect(document.activeElement).toBe(usernameField());
    expect(usernameField().value).toBe(username);
    expect(passwordField().value).toBe('');
    expect(screen.queryByRole('alert') !== null).toBe(username !== '');
    expect(screen.queryByRole('switch') === null).toBe(username !== '');
  });

  it('refills for a new demand and keeps the password masked until the eye is clicked', async () => {
    openPrompt(demand('files.example.org'), [login({ domain: 'other.example.org', username: 'bo' })]);
    fireEvent.change(usernameField(), { target: { value: 'typed' } });
    fireEvent.change(passwordField(), { target: { value: secret } });
    expect(passwordField().type).toBe('password');
    await user.click(screen.getByRole('button', { name: 'Show password' }));
    expect(passwordField().type).toBe('text');
    await user.click(screen.getByRole('button', { name: 'Hide password' }));
    expect(passwordField().type).toBe('password');
    act(() => useCredentialsStore.getState().setPendingRequest(demand('other.example.org')));
    expect(screen.getByText('other.example.org')).toBeTruthy();
    expect([usernameField().value, passwordField().value]).toEqual(['bo', '']);
  });
});

describe('submitting the prompt', () => {
  it.each<[string, string, string, boolean]>([
    ['remembered over https', 'https', 'https://files.example.org/a', true],
    ['remembered over http', 'http', 'http://files.example.org/a', true],
    ['remembered from an unreadable link', 'any', '::', true],
    ['not remembered', 'http', 'http://files.example.org/a', false],
  ])('a new login %s gets the protocol %s, then the download is retried', async (_case, protocol, url, remember) => {
    openPrompt(demand('files.example.org', url));
    await signIn('ana', { remember });
    await waitFor(() => expect(useCredentialsStore.getState().pendingRequest).toBeNull());
    const [added] = fake.callsOf('add_credential') as Array<{ credential: SiteCredential }>;
    expect(added?.credential).toMatchObject({
      domain: 'files.example.org',
      protocol,
      username: 'ana',
      password: secret,
      enabled: true,
      last_used_at: null,
      notes: null,
    });
    expect(added?.credential.created_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(fake.callsOf('retry_download')).toEqual([{ id: downloadId }]);
    if (remember) {
      expect(commands()).toEqual(['add_credential', 'retry_download']);
      expect(useCredentialsStore.getState().credentials.map((saved) => saved.id)).toEqual([added?.credential.id]);
    } else {
      expect(commands()).toEqual(['add_credential', 'retry_download', 'delete_credential']);
      expect(fake.callsOf('delete_credential')).toEqual([{ id: added?.credential.id }]);
      expect(useCredentialsStore.getState().credentials).toEqual([]);
    }
  });

  it('corrects the saved login that failed, keeping its other fields', async () => {
    const failed = login({ protocol: 'https', username: 'old-name' });
    openPrompt(demand('files.example.org'), [failed]);
    await signIn('new-name');
    await waitFor(() => expect(useCredentialsStore.getState().pendingRequest).toBeNull());
    expect(commands()).toEqual(['update_credential', 'retry_download']);
    expect(fake.callsOf('update_credential')).toEqual([
      { credential: { ...failed, username: 'new-name', password: secret } },
    ]);
  });

  it('sends one save and one retry for a double Enter', async () => {
    // The retry is answered only when the test says so: a slow machine cannot answer it between the keys.
    let answerRetry = () => {};
    fake.respond('retry_download', { value: null, until: new Promise<void>((resolve) => (answerRetry = resolve)) });
    openPrompt(demand('files.example.org'));
    fireEvent.change(usernameField(), { target: { value: 'ana' } });
    fireEvent.change(passwordField(), { target: { value: secret } });
    await user.type(passwordField(), '{Enter}{Enter}');
    await waitFor(() => expect(commands()).toEqual(['add_credential', 'retry_download']));
    expect(screen.getByRole('button', { name: 'Retrying…' })).toBeTruthy();
    await user.type(passwordField(), '{Enter}');
    answerRetry();
    await waitFor(() => expect(useCredentialsStore.getState().pendingRequest).toBeNull());
    expect(commands()).toEqual(['add_credential', 'retry_download']);
  });

  it('does nothing without a password, and Cancel closes sending nothing', async () => {
    openPrompt(demand('files.example.org'));
    fireEvent.change(usernameField(), { target: { value: 'ana' } });
    await user.type(passwordField(), '{Enter}');
    expect((screen.getByRole('button', { name: 'Sign in and retry' }) as HTMLButtonElement).disabled).toBe(true);
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(useCredentialsStore.getState().pendingRequest).toBeNull();
    expect(fake.calls).toEqual([]);
  });

  it('after a failed retry keeps the saved login and shows it for another try', async () => {
    fake.respondOnce('retry_download', { error: 'Download not found' });
    openPrompt(demand('files.example.org'));
    await signIn('ana');
    await waitFor(() => expect(screen.getByRole('alert')).toBeTruthy());
    expect(useCredentialsStore.getState().pendingRequest).not.toBeNull();
    expect([usernameField().value, passwordField().value]).toEqual(['ana', '']);
    expect(console.error).toHaveBeenCalledWith('Failed to submit credentials:', 'Download not found');
    fireEvent.change(passwordField(), { target: { value: secret } });
    await user.type(passwordField(), '{Enter}');
    await waitFor(() => expect(useCredentialsStore.getState().pendingRequest).toBeNull());
    expect(commands()).toEqual(['add_credential', 'retry_download', 'update_credential', 'retry_download']);
  });

  it('a one-time login is deleted even when the retry fails, and the typed login stays in the fields', async () => {
    fake.respondOnce('retry_download', { error: 'Download not found' });
    openPrompt(demand('files.example.org'));
    await signIn('ana', { remember: false });
    await waitFor(() => expect(commands()).toContain('delete_credential'));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Sign in and retry' })).toBeTruthy());
    expect(screen.queryByRole('alert')).toBeNull();
    expect([usernameField().value, passwordField().value]).toEqual(['ana', secret]);
    expect(useCredentialsStore.getState().credentials).toEqual([]);
  });
});
