import { render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '@/i18n/i18n';
import { useBrowserServerNotice } from '@/app/use-browser-server-notice';
import { ExtensionsTab } from '@/features/settings/extensions-tab';
import { i18n } from '@/i18n/i18n';
import { useBrowserServerStore } from '@/stores/browser-server-store';
import { defaultSettings } from '@/stores/settings-store';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

const taken = { running: false, port: 7899, error: 'Address already in use' };

let fake: FakeHostControl;
beforeEach(() => {
  fake = installFakeHost(window);
  useBrowserServerStore.setState({ status: null });
  window.sessionStorage.clear();
  for (const level of ['info', 'warn', 'error', 'debug'] as const)
    vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(async () => {
  delete window.__CORVANTILE_HOST__;
  vi.restoreAllMocks();
  Object.values(toasts).forEach((mock) => mock.mockReset());
  await i18n.changeLanguage('en');
});

function Notice() {
  useBrowserServerNotice();
  return null;
}

// The page as the program loads it again after a reload: the stores start empty, the window's session stays.
async function loadPageAgain() {
  useBrowserServerStore.setState({ status: null });
  render(<Notice />);
  await waitFor(() => expect(fake.callsOf('get_browser_server_status').length).toBeGreaterThan(1));
}

describe('a browser integration server that could not start', () => {
  it('is told once, with the port and what to do, and not again after a reload', async () => {
    fake.respond('get_browser_server_status', { value: taken });
    const { unmount } = render(<Notice />);
    await waitFor(() => expect(toasts.error).toHaveBeenCalledOnce());
    expect(toasts.error).toHaveBeenCalledWith('The browser integration is not running', {
      description: expect.stringMatching(
        /^Port 7899 is in use by another program.*Choose another port in Settings › Extensions; it takes effect at the next start\.$/,
      ) as unknown,
      duration: Infinity,
    });
    unmount();
    await loadPageAgain();
    expect(toasts.error).toHaveBeenCalledOnce();
  });

  it.each([
    ['a running server', { running: true, port: 7899, error: null }],
    ['a program without the server', { running: false, port: null, error: null }],
  ])('is not told for %s', async (_name, status) => {
    fake.respond('get_browser_server_status', { value: status });
    render(<Notice />);
    await waitFor(() => expect(useBrowserServerStore.getState().status).toEqual(status));
    expect(toasts.error).not.toHaveBeenCalled();
  });
});

describe('the Extensions tab', () => {
  it.each([
    [
      'a taken port, in French',
      taken,
      7899,
      'fr',
      /^L'intégration au navigateur ne fonctionne pas.*Le port 7899 est utilisé par un autre programme/,
    ],
    [
      'another failure',
      { running: false, port: 80, error: 'Permission denied' },
      80,
      'en',
      /could not start on port 80 \(Permission denied\)/,
    ],
    ['the served port', { running: true, port: 7899, error: null }, 7899, 'en', /^Running on port 7899$/],
    [
      'a port changed since the start',
      { running: true, port: 7899, error: null },
      8123,
      'en',
      /^Running on port 7899; the port set here takes effect at the next start$/,
    ],
  ])('shows %s', async (_name, status, chosenPort, language, shown) => {
    await i18n.changeLanguage(language);
    fake.respond('get_browser_server_status', { value: status });
    render(<ExtensionsTab working={{ ...defaultSettings, browser_integration_port: chosenPort }} edit={() => {}} />);
    const line = await screen.findByTestId('browser-server-status');
    expect(line.textContent).toMatch(shown);
    expect(line.getAttribute('role')).toBe(status.running ? null : 'alert');
  });
});
