import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '@/i18n/i18n';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';
import { useSettingsStore } from '@/stores/settings-store';
import { useUpdateStore, type UpdateStatus } from '@/stores/update-store';
import { AutoUpdateCheck } from '@/features/updates/auto-update-check';

const sonner = vi.hoisted(() => ({
  loading: vi.fn(() => 'install-toast'),
  dismiss: vi.fn(),
  error: vi.fn(),
  info: vi.fn(),
  success: vi.fn(),
}));
vi.mock('sonner', () => ({ toast: sonner }));

const second = 1_000;
const day = 24 * 60 * 60 * second;

let fake: FakeHostControl;
beforeEach(() => {
  vi.useFakeTimers();
  vi.clearAllMocks();
  fake = installFakeHost(window);
  useUpdateStore.setState({ status: 'idle', version: null, failure: null });
  setAutoCheck(true);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  delete window.__CORVANTILE_HOST__;
});

function setAutoCheck(on: boolean) {
  act(() =>
    useSettingsStore.setState({ settings: { ...useSettingsStore.getState().settings, auto_check_updates: on } }),
  );
}
const checks = () => fake.callsOf('host:updater.check').length;
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe('the automatic update check', () => {
  it('checks 3 s after start and then every 24 h', async () => {
    render(<AutoUpdateCheck />);
    await advance(3 * second - 1);
    expect(checks()).toBe(0);
    await advance(1);
    expect(checks()).toBe(1);
    expect(useUpdateStore.getState().status).toBe('current');
    await advance(day - 3 * second - 1);
    expect(checks()).toBe(1);
    await advance(1);
    expect(checks()).toBe(2);
    await advance(day);
    expect(checks()).toBe(3);
  });

  it('checks again after an error', async () => {
    fake.respondOnce('host:updater.check', { error: 'offline' });
    render(<AutoUpdateCheck />);
    await advance(3 * second);
    expect(useUpdateStore.getState().status).toBe('error');
    await advance(day);
    expect(checks()).toBe(2);
    expect(useUpdateStore.getState().status).toBe('current');
  });

  it.each<UpdateStatus>(['checking', 'downloading', 'ready', 'installing'])(
    'skips its ticks while the status is %s',
    async (status) => {
      act(() => useUpdateStore.getState().setStatus(status, '2.0.0'));
      render(<AutoUpdateCheck />);
      await advance(2 * day);
      expect(checks()).toBe(0);
      expect(useUpdateStore.getState()).toMatchObject({ status, version: '2.0.0' });
    },
  );

  it('schedules nothing while the setting is off, stops when it goes off and starts anew when it comes back', async () => {
    setAutoCheck(false);
    const { unmount } = render(<AutoUpdateCheck />);
    await advance(2 * day);
    expect(checks()).toBe(0);

    setAutoCheck(true);
    await advance(3 * second);
    expect(checks()).toBe(1);
    setAutoCheck(false);
    await advance(3 * day);
    expect(checks()).toBe(1);

    setAutoCheck(true);
    await advance(3 * second);
    expect(checks()).toBe(2);
    unmount();
    await advance(3 * day);
    expect(checks()).toBe(2);
  });

  it('announces a ready update with a lasting toast whose button installs it', async () => {
    fake.respond('host:updater.check', {
      value: {
        version: 'v1.5.0',
        current_version: '1.0.0',
        released_at: '2026-12-01T00:00:00Z',
        notes: '',
        handle: 'h15',
      },
    });
    render(<AutoUpdateCheck />);
    await advance(3 * second);
    expect(useUpdateStore.getState()).toMatchObject({ status: 'ready', version: '1.5.0' });
    expect(sonner.info).toHaveBeenCalledOnce();
    const [title, options] = sonner.info.mock.calls[0] as unknown as [
      string,
      { description: string; duration: number; action: { label: string; onClick(): void } },
    ];
    expect(title).toBe('Version 1.5.0 is ready');
    expect(options).toMatchObject({
      description: 'Restart the app to finish updating.',
      duration: Infinity,
      action: { label: 'Restart to update' },
    });

    await advance(day);
    expect(checks()).toBe(1);
    expect(sonner.info).toHaveBeenCalledOnce();

    options.action.onClick();
    await advance(0);
    expect(fake.callsOf('host:updater.install')).toEqual([{ handle: 'h15' }]);
    expect(fake.callsOf('host:process.restart')).toHaveLength(1);
  });
});
