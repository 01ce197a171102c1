import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '@/i18n/i18n';
import { installFakeHost, type FakeAnswer, type FakeHostControl } from '@/testing/fake-host';
import { useUpdateStore } from '@/stores/update-store';
import { restartToUpdate } from '@/features/updates/restart-to-update';
import { checkForUpdates } from '@/features/updates/update-flow';
import { UpdatesPanel } from '@/features/updates/updates-panel';

const sonner = vi.hoisted(() => ({
  loading: vi.fn(() => 'install-toast'),
  dismiss: vi.fn(),
  error: vi.fn(),
  info: vi.fn(),
  success: vi.fn(),
}));
vi.mock('sonner', () => ({ toast: sonner }));

const found = (version: string, handle = `h-${version}`) => ({
  version,
  current_version: '1.0.0',
  released_at: '2026-12-01T00:00:00Z',
  notes: 'Fixes',
  handle,
});

let fake: FakeHostControl;
let steps: string[];
let warnings: unknown[][];
let unsubscribe: () => void;
beforeEach(() => {
  vi.clearAllMocks();
  fake = installFakeHost(window);
  useUpdateStore.setState({ status: 'idle', version: null, failure: null });
  steps = [];
  unsubscribe = useUpdateStore.subscribe((state) =>
    steps.push(state.version ? `${state.status} ${state.version}` : state.status),
  );
  warnings = [];
  vi.spyOn(console, 'warn').mockImplementation((...data: unknown[]) => void warnings.push(data));
  vi.spyOn(console, 'error').mockImplementation((...data: unknown[]) => void warnings.push(data));
});
afterEach(() => {
  unsubscribe();
  delete window.__CORVANTILE_HOST__;
});

const updaterCalls = () => fake.calls.filter((call) => /^host:(updater|process)\./.test(call.command));

interface Scenario {
  name: string;
  answers: Record<string, FakeAnswer>;
  install: boolean;
  ready: boolean;
  steps: string[];
  calls: Array<{ command: string; args: unknown }>;
  logged: string[];
}

const scenarios: Scenario[] = [
  {
    name: 'no newer release: current, nothing fetched',
    answers: { 'host:updater.check': { value: null } },
    install: false,
    ready: false,
    steps: ['checking', 'current'],
    calls: [{ command: 'host:updater.check', args: {} }],
    logged: [],
  },
  {
    name: 'the check fails: error, logged',
    answers: { 'host:updater.check': { error: 'The update manifest could not be fetched: timed out' } },
    install: false,
    ready: false,
    steps: ['checking', 'error'],
    calls: [{ command: 'host:updater.check', args: {} }],
    logged: ['Update check failed: The update manifest could not be fetched: timed out'],
  },
  {
    name: 'a build without an update channel: unavailable, not an error to try again',
    answers: { 'host:updater.check': { error: 'Updates are not configured in this build' } },
    install: false,
    ready: false,
    steps: ['checking', 'unavailable'],
    calls: [{ command: 'host:updater.check', args: {} }],
    logged: ['Update check failed: Updates are not configured in this build'],
  },
  {
    name: 'a package that fails its checks is an error, never ready, and nothing installs it',
    answers: {
      'host:updater.check': { value: found('1.5.0', 'h5') },
      'host:updater.download': { error: 'The update package was refused: its checksum differs' },
    },
    install: true,
    ready: false,
    steps: ['checking', 'downloading 1.5.0', 'error'],
    calls: [
      { command: 'host:updater.check', args: {} },
      { command: 'host:updater.download', args: { handle: 'h5' } },
    ],
    logged: ['Update background download failed: The update package was refused: its checksum differs'],
  },
  {
    name: 'a newer "v" release downloads, then installs the kept bytes and restarts',
    answers: { 'host:updater.check': { value: found('v1.2.0', 'h1') } },
    install: true,
    ready: true,
    steps: ['checking', 'downloading 1.2.0', 'ready 1.2.0', 'installing 1.2.0'],
    calls: [
      { command: 'host:updater.check', args: {} },
      { command: 'host:updater.download', args: { handle: 'h1' } },
      { command: 'host:updater.install', args: { handle: 'h1' } },
      { command: 'host:process.restart', args: {} },
    ],
    logged: [],
  },
  {
    name: 'a failed background download still ends ready, and the install downloads in one step',
    answers: {
      'host:updater.check': { value: found('1.3.0', 'h2') },
      'host:updater.download': { error: 'connection reset' },
    },
    install: true,
    ready: true,
    steps: ['checking', 'downloading 1.3.0', 'ready 1.3.0', 'installing 1.3.0'],
    calls: [
      { command: 'host:updater.check', args: {} },
      { command: 'host:updater.download', args: { handle: 'h2' } },
      { command: 'host:updater.download_and_install', args: { handle: 'h2' } },
      { command: 'host:process.restart', args: {} },
    ],
    logged: ['Update background download failed: connection reset'],
  },
  {
    name: 'a failed install: error, nothing restarted',
    answers: {
      'host:updater.check': { value: found('1.4.0', 'h3') },
      'host:updater.install': { error: 'signature mismatch' },
    },
    install: true,
    ready: true,
    steps: ['checking', 'downloading 1.4.0', 'ready 1.4.0', 'installing 1.4.0', 'error'],
    calls: [
      { command: 'host:updater.check', args: {} },
      { command: 'host:updater.download', args: { handle: 'h3' } },
      { command: 'host:updater.install', args: { handle: 'h3' } },
    ],
    logged: ['Update install failed: signature mismatch'],
  },
];

describe('the update steps', () => {
  it.each(scenarios)('$name', async (scenario) => {
    for (const [command, answer] of Object.entries(scenario.answers)) fake.respond(command, answer);
    expect(await checkForUpdates()).toBe(scenario.ready);
    if (scenario.install) await restartToUpdate();
    expect(steps).toEqual(scenario.steps);
    expect(updaterCalls()).toEqual(scenario.calls);
    expect(warnings.map((data) => data.join(' '))).toEqual(scenario.logged);
  });

  it('show one toast for an install: loading, then dismissed or turned into the failure', async () => {
    fake.respond('host:updater.check', { value: found('2.0.0') });
    await checkForUpdates();
    await restartToUpdate();
    expect(sonner.loading).toHaveBeenCalledWith('Installing the update…');
    expect(sonner.dismiss).toHaveBeenCalledWith('install-toast');
    expect(sonner.error).not.toHaveBeenCalled();

    vi.clearAllMocks();
    fake.respond('host:updater.install', { error: 'disk full' });
    await checkForUpdates();
    await expect(restartToUpdate()).resolves.toBeUndefined();
    expect(sonner.error).toHaveBeenCalledWith(
      'The update could not be installed. It will try again next time the app opens.',
      { id: 'install-toast' },
    );
    expect(sonner.dismiss).not.toHaveBeenCalled();
  });

  it('after a failed install the panel says the install failed, after a failed check that the check failed', async () => {
    render(<UpdatesPanel current="1.0.0" />);
    fake.respond('host:updater.check', { value: found('2.1.0') });
    fake.respond('host:updater.download_and_install', { error: 'disk full' });
    fake.respondOnce('host:updater.download', { error: 'timeout' });
    await act(() => checkForUpdates());
    await act(() => restartToUpdate());
    expect(screen.getByTestId('update-status').textContent).toBe('The update could not be installed.');
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Check for updates' }).disabled).toBe(false);

    fake.respond('host:updater.check', { error: 'manifest signature refused' });
    await act(() => checkForUpdates());
    expect(screen.getByTestId('update-status').textContent).toBe('Could not check for updates. Try again later.');
  });

  it('the panel names a refused package with its reason, and says a build without updates has none to check', async () => {
    render(<UpdatesPanel current="1.0.0" />);
    fake.respond('host:updater.check', { value: found('2.2.0') });
    fake.respond('host:updater.download', { error: 'The update package was refused: its size differs' });
    await act(() => checkForUpdates());
    expect(screen.getByTestId('update-status').textContent).toBe('The update was refused: its size differs');
    expect(screen.queryByRole('button', { name: 'Restart to update' })).toBeNull();

    fake.respond('host:updater.check', { error: 'Updates are not configured in this build' });
    await act(() => checkForUpdates());
    expect(screen.getByTestId('update-status').textContent).toBe('Updates are not available in this build.');
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Check for updates' }).disabled).toBe(true);
  });

  it('a check that finds nothing newer keeps the update found before', async () => {
    fake.respond('host:updater.check', { value: found('3.0.0', 'kept') });
    await checkForUpdates();
    fake.respond('host:updater.check', { value: null });
    await checkForUpdates();
    expect(useUpdateStore.getState()).toMatchObject({ status: 'current', version: null });
    await restartToUpdate();
    expect(fake.callsOf('host:updater.install')).toEqual([{ handle: 'kept' }]);
  });

  it('outside the desktop program check nothing and stay idle', async () => {
    delete window.__CORVANTILE_HOST__;
    expect(await checkForUpdates()).toBe(false);
    expect(useUpdateStore.getState().status).toBe('idle');
    expect(steps).toEqual([]);
  });

  it('install nothing before a check has found an update', async () => {
    vi.resetModules();
    const flow = await import('@/features/updates/update-flow');
    const { useUpdateStore: freshStore } = await import('@/stores/update-store');
    await flow.installUpdate();
    expect(freshStore.getState().status).toBe('idle');
    expect(updaterCalls()).toEqual([]);
  });
});
