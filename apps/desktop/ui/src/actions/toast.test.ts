import { beforeEach, describe, expect, it, vi } from 'vitest';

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
