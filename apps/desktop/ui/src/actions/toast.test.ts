import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const sonner = vi.hoisted(() => ({
  success: vi.fn(),
  error: vi.fn(),
  info: vi.fn(),
  loading: vi.fn(() => 7),
  dismiss: vi.fn(),
}));
vi.mock('sonner', () => ({ toast: sonner }));

beforeEach(() => {
  vi.clearAllMocks();
});

describe('toasts', () => {
  it.each([
    ['success', 'toast_show_success'],
    ['error', 'toast_show_error'],
    ['info', 'toast_show_info'],
  ] as const)('of the kind %s show only while %s is on', async (kind, setting) => {
    vi.resetModules();
    const { toast } = await import('@/actions/toast');
    const { useSettingsStore } = await import('@/stores/settings-store');
    toast[kind]('shown', { duration: 5000 });
    useSettingsStore.setState({ settings: { ...useSettingsStore.getState().settings, [setting]: false } });
    toast[kind]('hidden');
    expect(sonner[kind]).toHaveBeenCalledOnce();
    expect(sonner[kind]).toHaveBeenCalledWith('shown', { duration: 5000 });
  });

  it.each([
    ['replaced by its outcome', true],
    ['dismissed when its outcome is switched off', false],
  ] as const)('a loading toast is %s', async (_case, errorsShown) => {
    vi.resetModules();
    const { toast } = await import('@/actions/toast');
    const { useSettingsStore } = await import('@/stores/settings-store');
    useSettingsStore.setState({ settings: { ...useSettingsStore.getState().settings, toast_show_error: errorsShown } });
    const id = toast.loading('working');
    toast.error('failed', { id });
    expect(sonner.error.mock.calls).toEqual(errorsShown ? [['failed', { id: 7 }]] : []);
    expect(sonner.dismiss.mock.calls).toEqual(errorsShown ? [] : [[7]]);
  });
});

describe('grouped toasts', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  const text = (what: string) => ({ one: `${what}: one`, many: (count: number) => `${count} ${what}` });
  const shown = (kind: 'success' | 'error') =>
    sonner[kind].mock.calls.map(([message, options]) => [message, (options as { id: string }).id]);

  it('that arrive close together become one toast that counts them, changed in place', async () => {
    vi.useFakeTimers();
    vi.resetModules();
    const { toast, ToastGroupQuietMs } = await import('@/actions/toast');
    for (let n = 0; n < 12; n += 1) {
      toast.grouped('success', 'completed', text('completed'));
      vi.advanceTimersByTime(ToastGroupQuietMs - 1);
    }
    // Another group and another kind count apart.
    toast.grouped('error', 'completed', text('failed'));
    toast.grouped('success', 'added', text('added'));
    const calls = shown('success');
    expect(calls).toHaveLength(13);
    expect(new Set(calls.slice(0, 12).map(([, id]) => id)).size).toBe(1);
    expect(calls[0]?.[0]).toBe('completed: one');
    expect(calls[11]?.[0]).toBe('12 completed');
    expect(calls[12]?.[0]).toBe('added: one');
    expect(calls[12]?.[1]).not.toBe(calls[0]?.[1]);
    expect(shown('error')).toEqual([['failed: one', expect.any(String)]]);

    // Once none has come for the quiet time, the next one starts a toast of its own.
    vi.advanceTimersByTime(ToastGroupQuietMs);
    toast.grouped('success', 'completed', text('completed'));
    const [message, id] = shown('success').at(-1) ?? [];
    expect(message).toBe('completed: one');
    expect(id).not.toBe(calls[0]?.[1]);
  });

  it('start again after the user closed their toast', async () => {
    vi.useFakeTimers();
    vi.resetModules();
    const { toast } = await import('@/actions/toast');
    toast.grouped('success', 'completed', text('completed'));
    toast.grouped('success', 'completed', text('completed'));
    const [, options] = sonner.success.mock.calls.at(-1) as unknown as [string, { id: string; onDismiss(): void }];
    options.onDismiss();
    toast.grouped('success', 'completed', text('completed'));
    expect(shown('success').map(([message]) => message)).toEqual(['completed: one', '2 completed', 'completed: one']);
    expect(shown('success').at(-1)?.[1]).not.toBe(options.id);
  });
});
