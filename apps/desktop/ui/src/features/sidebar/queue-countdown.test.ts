import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatTimeUntilStart } from '@/features/sidebar/time-until-start';
import { useQueueSchedules } from '@/features/sidebar/use-queue-schedules';
import { i18n } from '@/i18n/i18n';
import { installFakeHost } from '@/testing/fake-host';

describe('formatTimeUntilStart', () => {
  afterEach(async () => {
    await i18n.changeLanguage('en');
  });

  // English, French and Arabic, each with its own units.
  it.each<[number | null | undefined, string | undefined, string | undefined, string | undefined]>([
    [null, undefined, undefined, undefined],
    [undefined, undefined, undefined, undefined],
    [0, 'Starting soon', 'Démarrage imminent', 'يبدأ قريبًا'],
    [59, 'Starting soon', 'Démarrage imminent', 'يبدأ قريبًا'],
    [60, '1m', '1min', '1 د'],
    [3599, '59m', '59min', '59 د'],
    [3600, '1h 0m', '1h 0min', '1 س 0 د'],
    [86399, '23h 59m', '23h 59min', '23 س 59 د'],
    [86400, '1d 0h', '1j 0h', '1 ي 0 س'],
    [90061, '1d 1h', '1j 1h', '1 ي 1 س'],
  ])('%s seconds show %s, %s, %s', async (seconds, english, french, arabic) => {
    for (const [language, text] of [
      ['en', english],
      ['fr', french],
      ['ar', arabic],
    ] as const) {
      await i18n.changeLanguage(language);
      expect(formatTimeUntilStart(seconds, i18n.t)?.replaceAll(/[\u00a0\u202f]/g, ' ')).toBe(text);
    }
  });
});

describe('the schedule ticker', () => {
  const nightly = '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30';
  const weekly = '4d8b6f10-2a3c-4e5d-9f60-7a8b9c0d1e2f';

  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__CORVANTILE_HOST__;
  });

  const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

  it('fetches at once and every 30 s, counts down every second to 0, and each answer replaces the map whole', async () => {
    const fake = installFakeHost(window);
    fake.respondOnce('get_queue_schedules', {
      value: [
        { queueId: nightly, secondsUntilStart: 2 },
        { queueId: weekly, secondsUntilStart: null },
      ],
    });
    fake.respond('get_queue_schedules', { value: [{ queueId: weekly, secondsUntilStart: 600 }] });
    const { result } = renderHook(() => useQueueSchedules());
    await advance(0);
    expect(fake.callsOf('get_queue_schedules')).toHaveLength(1);
    expect([...result.current]).toEqual([
      [nightly, 2],
      [weekly, null],
    ]);
    await advance(1000);
    expect(result.current.get(nightly)).toBe(1);
    await advance(5000);
    expect([...result.current]).toEqual([
      [nightly, 0],
      [weekly, null],
    ]);
    await advance(24_000);
    expect(fake.callsOf('get_queue_schedules')).toHaveLength(2);
    // The second's tick may land just after the answer, in the same millisecond.
    expect([...result.current.keys()]).toEqual([weekly]);
    const answered = result.current.get(weekly) ?? 0;
    expect(answered).toBeGreaterThanOrEqual(599);
    await advance(3000);
    expect(result.current.get(weekly)).toBe(answered - 3);
  });

  it('keeps counting from the last values when a fetch fails, and stops its timers when taken down', async () => {
    const fake = installFakeHost(window);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    fake.respondOnce('get_queue_schedules', { value: [{ queueId: nightly, secondsUntilStart: 100 }] });
    fake.respond('get_queue_schedules', { error: 'database is locked' });
    const { result, unmount } = renderHook(() => useQueueSchedules());
    await advance(30_000);
    expect(errors).toHaveBeenCalledWith('Failed to fetch queue schedules:', 'database is locked');
    expect(result.current.get(nightly)).toBe(70);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
    await advance(60_000);
    expect(fake.callsOf('get_queue_schedules')).toHaveLength(2);
  });

  it('fetches again at once when a queue is created or deleted or its schedule changes, and only then', async () => {
    const { useQueuesStore } = await import('@/stores/queues-store');
    const { defaultQueue } = await import('@/lib/default-queue');
    const fake = installFakeHost(window);
    fake.respondOnce('get_queue_schedules', { value: [{ queueId: nightly, secondsUntilStart: 600 }] });
    fake.respond('get_queue_schedules', { value: [] });
    const { result } = renderHook(() => useQueueSchedules());
    await advance(0);
    expect(result.current.get(nightly)).toBe(600);
    const queue = { ...defaultQueue(), id: nightly, name: 'Nightly' };
    act(() => useQueuesStore.getState().addQueue(queue));
    await advance(0);
    expect(fake.callsOf('get_queue_schedules')).toHaveLength(2);
    expect(result.current.size).toBe(0);
    act(() => useQueuesStore.getState().updateQueue(nightly, { name: 'Night' }));
    act(() =>
      useQueuesStore
        .getState()
        .updateQueue(nightly, { schedule: { enabled: true, start_time: '01:00', stop_time: null, days: ['mon'] } }),
    );
    act(() => useQueuesStore.getState().removeQueue(nightly));
    await advance(0);
    expect(fake.callsOf('get_queue_schedules')).toHaveLength(4);
  });

  it('fetches nothing outside the program', async () => {
    const { result } = renderHook(() => useQueueSchedules());
    await advance(31_000);
    expect(result.current.size).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});
