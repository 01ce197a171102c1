import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Download, DownloadStatus } from '@/lib/contract/records';
import { readFixtures } from '@/testing/fixtures';

const [firstAnswer] = readFixtures('from-backend/commands').get('get_downloads.answer') as Download[];
const base: Download = { ...(firstAnswer as Download), cookies: 'sid=1' };
const idOf = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const record = (n: number, changes: Partial<Download> = {}): Download => ({ ...base, id: idOf(n), ...changes });

async function freshStore() {
  vi.resetModules();
  const downloads = await import('@/stores/downloads-store');
  const selectors = await import('@/stores/downloads-selectors');
  return { ...downloads, ...selectors };
}

function storedText(): string | null {
  return window.localStorage.getItem('corvantile-downloads');
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-01-02T03:04:05.678Z'));
});
afterEach(() => {
  vi.useRealTimers();
});

describe('status rules', () => {
  it.each<[string, Partial<Download>, DownloadStatus, Partial<Download> & { speed?: number; eta?: number | null }]>([
    ['paused drops speed and time left', { size: 100 }, 'paused', { speed: 0, eta: null, downloaded: 40 }],
    ['downloading keeps them', { size: 100 }, 'downloading', { speed: 7, eta: 9, downloaded: 40 }],
    [
      'completed with a size fills it and stamps the time',
      { size: 100 },
      'completed',
      { downloaded: 100, completed_at: '2026-01-02T03:04:05.678Z', speed: 0 },
    ],
    ['completed without a size keeps the bytes', { size: null }, 'completed', { downloaded: 40, size: null }],
  ])('%s', async (_case, start, status, expected) => {
    const { useDownloadsStore, selectRecord } = await freshStore();
    const store = useDownloadsStore.getState();
    store.addDownload(record(1, start));
    store.applyProgress([{ kind: 'download', id: idOf(1), downloaded: 40, size: null, speed: 7, eta: 9 }]);
    store.updateStatus(idOf(1), status, null);
    expect(selectRecord(useDownloadsStore.getState(), idOf(1))).toMatchObject({ status, ...expected });
  });

  it('sets and clears the error, and ignores an unknown id', async () => {
    const { useDownloadsStore } = await freshStore();
    const store = useDownloadsStore.getState();
    store.addDownload(record(1));
    store.updateStatus(idOf(1), 'failed', 'Network error');
    expect(useDownloadsStore.getState().downloads.get(idOf(1))?.error).toBe('Network error');
    store.updateStatus(idOf(1), 'queued', null);
    expect(useDownloadsStore.getState().downloads.get(idOf(1))?.error).toBeNull();
    const before = useDownloadsStore.getState().downloads;
    store.updateStatus(idOf(2), 'failed', 'x');
    expect(useDownloadsStore.getState().downloads).toBe(before);
  });
});

describe('live progress', () => {
  it("gives a row's totals without drawing it again for segment progress, and the whole record with it", async () => {
    const { useDownloadsStore } = await freshStore();
    const { useLiveDownload, useLiveTotals } = await import('@/stores/use-live-download');
    const { act, renderHook } = await import('@testing-library/react');
    const segments = [{ index: 0, start: 0, end: 999, downloaded: 0, complete: false }];
    useDownloadsStore.getState().addDownload(record(1, { size: 1000, status: 'downloading', segments }));
    let totalsDrawn = 0;
    const totals = renderHook(() => {
      totalsDrawn += 1;
      return useLiveTotals(idOf(1));
    });
    const whole = renderHook(() => useLiveDownload(idOf(1)));
    const drawnBefore = totalsDrawn;
    act(() =>
      useDownloadsStore.getState().applyProgress([{ kind: 'segment', id: idOf(1), position: 0, downloaded: 200 }]),
    );
    expect(totalsDrawn).toBe(drawnBefore);
    expect(whole.result.current?.segments[0]?.downloaded).toBe(200);
    act(() =>
      useDownloadsStore
        .getState()
        .applyProgress([{ kind: 'download', id: idOf(1), downloaded: 300, size: 1000, speed: 50, eta: 14 }]),
    );
    expect(totalsDrawn).toBe(drawnBefore + 1);
    expect(totals.result.current).toMatchObject({ downloaded: 300, size: 1000, speed: 50, eta: 14 });
    totals.unmount();
    whole.unmount();
  });

  it('applies one delivered batch as one change without copying the list, and folds it in at the next status', async () => {
    const { useDownloadsStore, selectRecord } = await freshStore();
    const store = useDownloadsStore.getState();
    store.addDownload(
      record(1, {
        size: 1000,
        segments: [
          { index: 0, start: 0, end: 499, downloaded: 0, complete: false },
          { index: 1, start: 500, end: 999, downloaded: 0, complete: false },
        ],
      }),
    );
    const listBefore = useDownloadsStore.getState().downloads;
    const changes = vi.fn();
    const stop = useDownloadsStore.subscribe(changes);
    store.applyProgress([
      { kind: 'download', id: idOf(1), downloaded: 300, size: null, speed: 50, eta: 14 },
      { kind: 'segment', id: idOf(1), position: 1, downloaded: 120 },
      { kind: 'segment', id: idOf(1), position: 5, downloaded: 1 },
      { kind: 'download', id: idOf(9), downloaded: 1, size: 1, speed: 1, eta: 1 },
    ]);
    stop();
    expect(changes).toHaveBeenCalledOnce();
    expect(useDownloadsStore.getState().downloads).toBe(listBefore);
    expect(selectRecord(useDownloadsStore.getState(), idOf(1))).toMatchObject({
      downloaded: 300,
      size: 1000,
      speed: 50,
      eta: 14,
    });
    expect(selectRecord(useDownloadsStore.getState(), idOf(1))?.segments.map((s) => s.downloaded)).toEqual([0, 120]);

    store.updateStatus(idOf(1), 'paused', null);
    const state = useDownloadsStore.getState();
    expect(state.live.size).toBe(0);
    expect(state.downloads.get(idOf(1))).toMatchObject({ downloaded: 300, speed: 0, eta: null });
    expect(state.downloads.get(idOf(1))?.segments[1]?.downloaded).toBe(120);
  });

  it('keeps a known size when progress brings none', async () => {
    const { useDownloadsStore, selectRecord } = await freshStore();
    useDownloadsStore.getState().addDownload(record(1, { size: 4096 }));
    useDownloadsStore
      .getState()
      .applyProgress([{ kind: 'download', id: idOf(1), downloaded: 10, size: null, speed: 1, eta: null }]);
    expect(selectRecord(useDownloadsStore.getState(), idOf(1))?.size).toBe(4096);
  });
});

describe('writing the cache', () => {
  it('writes within a second of a change, never during a progress burst, and folds progress into the next write', async () => {
    const { useDownloadsStore } = await freshStore();
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    const store = useDownloadsStore.getState();
    store.addDownload(record(1, { size: 10_000_000, status: 'downloading' }));
    store.addDownload(record(2));
    expect(setItem).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1000);
    expect(setItem).toHaveBeenCalledOnce();

    for (let tick = 1; tick <= 100; tick += 1) {
      store.applyProgress([
        { kind: 'download', id: idOf(1), downloaded: tick * 1000, size: null, speed: 5000, eta: 100 },
      ]);
      vi.advanceTimersByTime(100);
    }
    expect(setItem).toHaveBeenCalledOnce();

    store.updateStatus(idOf(2), 'paused', null);
    vi.advanceTimersByTime(999);
    expect(setItem).toHaveBeenCalledOnce();
    vi.advanceTimersByTime(1);
    expect(setItem).toHaveBeenCalledTimes(2);
    const written = JSON.parse(storedText() ?? '') as {
      state: { downloads: Array<[string, Record<string, unknown>]> };
      version: number;
    };
    expect(written.version).toBe(0);
    expect(written.state.downloads.map(([id]) => id)).toEqual([idOf(1), idOf(2)]);
    const [, first] = written.state.downloads[0] ?? [];
    expect(first).toMatchObject({ downloaded: 100_000 });
    for (const key of ['cookies', 'speed', 'eta']) expect(first).not.toHaveProperty(key);
  });

  it('holds a due write while the page scrolls, writes once it has been still for a second, or at once when hidden', async () => {
    const { useDownloadsStore } = await freshStore();
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    useDownloadsStore.getState().addDownload(record(1));
    const scrollFor = (ms: number) => {
      for (let elapsed = 0; elapsed < ms; elapsed += 100) {
        document.body.dispatchEvent(new Event('scroll'));
        vi.advanceTimersByTime(100);
      }
    };
    scrollFor(3000);
    expect(setItem).not.toHaveBeenCalled();
    vi.advanceTimersByTime(899);
    expect(setItem).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(setItem).toHaveBeenCalledOnce();

    useDownloadsStore.getState().addDownload(record(2));
    scrollFor(1500);
    expect(storedText()).not.toContain(idOf(2));
    window.dispatchEvent(new Event('pagehide'));
    expect(storedText()).toContain(idOf(2));
  });

  it('writes a pending change when the page is hidden', async () => {
    const { useDownloadsStore } = await freshStore();
    useDownloadsStore.getState().addDownload(record(1));
    window.dispatchEvent(new Event('pagehide'));
    expect(storedText()).toContain(idOf(1));
  });

  it('logs a refusal of the quota once, keeps the list, and writes again once there is room', async () => {
    const { useDownloadsStore } = await freshStore();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    });
    const store = useDownloadsStore.getState();
    for (let n = 1; n <= 3; n += 1) {
      store.addDownload(record(n));
      vi.advanceTimersByTime(1000);
    }
    expect(setItem).toHaveBeenCalledTimes(3);
    expect(warn).toHaveBeenCalledOnce();
    expect(useDownloadsStore.getState().downloads.size).toBe(3);
    setItem.mockRestore();
    store.removeDownload(idOf(3));
    vi.advanceTimersByTime(1000);
    expect(storedText()).toContain(idOf(2));
  });

  it('stops writing when held, and forgets the stored list when cleared', async () => {
    const { useDownloadsStore, downloadsPersistence } = await freshStore();
    useDownloadsStore.getState().addDownload(record(1));
    downloadsPersistence.flush();
    expect(storedText()).not.toBeNull();
    downloadsPersistence.hold();
    useDownloadsStore.getState().addDownload(record(2));
    vi.advanceTimersByTime(5000);
    expect(storedText()).not.toContain(idOf(2));
    downloadsPersistence.clear();
    expect(storedText()).toBeNull();
  });
});

describe('restoring the cache', () => {
  it('restores records, filter and sort, with no speed, time left, search or selection', async () => {
    window.localStorage.setItem(
      'corvantile-downloads',
      JSON.stringify({
        state: {
          downloads: [
            [idOf(1), { ...record(1, { status: 'downloading' }), speed: 900, eta: 3 }],
            [idOf(2), { broken: true }],
          ],
          filter: 'paused',
          sortBy: 'size',
          sortOrder: 'asc',
          searchQuery: 'kept?',
          selectedIds: [idOf(1)],
        },
        version: 0,
      }),
    );
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { useDownloadsStore } = await freshStore();
    const state = useDownloadsStore.getState();
    expect([...state.downloads.keys()]).toEqual([idOf(1)]);
    expect(state.downloads.get(idOf(1))).toMatchObject({ status: 'downloading', speed: 0, eta: null });
    expect(state).toMatchObject({ filter: 'paused', sortBy: 'size', sortOrder: 'asc', searchQuery: '' });
    expect(state.selectedIds.size).toBe(0);
  });

  it.each([
    ['text that is not JSON', '{"state": '],
    ['another version', JSON.stringify({ state: { downloads: [] }, version: 1 })],
  ])('keeps %s under the .unreadable key and starts empty', async (_case, text) => {
    window.localStorage.setItem('corvantile-downloads', text);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { useDownloadsStore } = await freshStore();
    expect(useDownloadsStore.getState().downloads.size).toBe(0);
    expect(window.localStorage.getItem('corvantile-downloads.unreadable')).toBe(text);
    expect(error).toHaveBeenCalledOnce();
  });
});

describe('reconciling with the back end', () => {
  it('takes the back end fields, drops what it lacks, adds what is new and keeps the changes of events during the call', async () => {
    const { useDownloadsStore, reconcileDownloads } = await freshStore();
    const store = useDownloadsStore.getState();
    store.addDownload(record(1, { status: 'downloading', filename: 'cached.iso' }));
    store.addDownload(record(2, { status: 'queued' }));
    store.addDownload(record(3, { status: 'queued' }));
    store.addDownload(record(4, { status: 'queued' }));
    store.setSelected([idOf(3), idOf(2)]);

    let answer: (list: Download[]) => void = () => undefined;
    const done = reconcileDownloads(() => new Promise((resolve) => (answer = resolve)));
    // Events while the list is on its way.
    store.updateStatus(idOf(2), 'completed', null);
    store.removeDownload(idOf(4));
    store.addDownload(record(6, { status: 'downloading' }));
    answer([
      record(5, { created_at: '2024-05-03T00:00:00Z' }),
      record(4),
      record(2, { status: 'downloading' }),
      record(1, { status: 'paused', filename: 'real.iso' }),
    ]);
    await done;

    const state = useDownloadsStore.getState();
    expect([...state.downloads.keys()]).toEqual([idOf(1), idOf(2), idOf(6), idOf(5)]);
    expect(state.downloads.get(idOf(1))).toMatchObject({ status: 'paused', filename: 'real.iso' });
    expect(state.downloads.get(idOf(2))?.status).toBe('completed');
    expect([...state.selectedIds]).toEqual([idOf(2)]);
  });
});

describe('selection and the visible list', () => {
  it('extends a selection along the displayed order, and toggles only the row when the anchor is not shown', async () => {
    const { useDownloadsStore } = await freshStore();
    const store = useDownloadsStore.getState();
    const displayed = [idOf(1), idOf(3), idOf(5), idOf(7)];
    store.toggleSelected(idOf(3));
    store.toggleSelected(idOf(7), true, displayed);
    expect([...useDownloadsStore.getState().selectedIds]).toEqual([idOf(3), idOf(5), idOf(7)]);
    store.toggleSelected(idOf(1), true, [idOf(1), idOf(5)]);
    expect([...useDownloadsStore.getState().selectedIds]).toEqual([idOf(3), idOf(5), idOf(7), idOf(1)]);
  });

  it.each<[string, Record<string, unknown>, number[]]>([
    ['"queued" also shows pending, newest first by default', { filter: 'queued' }, [3, 2]],
    ['"active" shows no paused one', { filter: 'active' }, [1]],
    ['cancelled only under all', { filter: 'all', sortBy: 'date', sortOrder: 'asc' }, [1, 2, 3, 4, 5]],
    [
      'size counts unknown as 0 and keeps ties in order both ways',
      { sortBy: 'size', sortOrder: 'asc' },
      [2, 3, 4, 5, 1],
    ],
    ['size descending', { sortBy: 'size', sortOrder: 'desc' }, [1, 5, 2, 3, 4]],
    ['progress counts no size as 0 %', { sortBy: 'progress', sortOrder: 'desc' }, [1, 5, 2, 3, 4]],
    ['search looks at name and link', { searchQuery: 'SPECIAL' }, [5, 4]],
  ])('%s', async (_case, view, expected) => {
    const { useDownloadsStore, selectVisibleDownloads } = await freshStore();
    const store = useDownloadsStore.getState();
    store.addDownload(
      record(1, { status: 'downloading', size: 100, downloaded: 50, created_at: '2024-01-01T00:00:01Z' }),
    );
    store.addDownload(record(2, { status: 'queued', size: null, downloaded: 0, created_at: '2024-01-01T00:00:02Z' }));
    store.addDownload(record(3, { status: 'pending', size: 0, downloaded: 10, created_at: '2024-01-01T00:00:03Z' }));
    store.addDownload(
      record(4, { status: 'cancelled', size: null, filename: 'special.bin', created_at: '2024-01-01T00:00:04Z' }),
    );
    store.addDownload(
      record(5, {
        status: 'paused',
        size: 10,
        downloaded: 2,
        url: 'https://x.example/Special',
        created_at: '2024-01-01T00:00:05Z',
      }),
    );
    useDownloadsStore.setState(view);
    expect(selectVisibleDownloads(useDownloadsStore.getState()).map((r) => r.id)).toEqual(expected.map(idOf));
  });

  // Names that differ only in letter case are equal and keep the store's order; an Arabic name comes first in
  // Arabic and last in English, as each language orders its script.
  it.each([
    [
      'en',
      ['ubuntu-80.iso', 'Quarterly Report 2026.pdf', 'ubuntu-8.iso', 'ubuntu-9.iso', 'Ubuntu-10.iso', 'تقرير.pdf'],
      ['Quarterly Report 2026.pdf', 'ubuntu-8.iso', 'ubuntu-9.iso', 'Ubuntu-10.iso', 'ubuntu-80.iso', 'تقرير.pdf'],
    ],
    ['fr', ['Été.mp3', 'B.zip', 'ete.mp3', 'b.zip'], ['B.zip', 'b.zip', 'ete.mp3', 'Été.mp3']],
    ['ar', ['zeta.zip', 'تقرير.pdf', 'Alpha.zip'], ['تقرير.pdf', 'Alpha.zip', 'zeta.zip']],
  ])('sorts names in %s by the language, letter case aside, numbers by value', async (language, names, sorted) => {
    const { useDownloadsStore, selectVisibleDownloads } = await freshStore();
    const { setFormatLanguage } = await import('@/utils/format');
    setFormatLanguage(language);
    names.forEach((filename, position) => useDownloadsStore.getState().addDownload(record(position + 1, { filename })));
    useDownloadsStore.setState({ sortBy: 'name', sortOrder: 'asc' });
    expect(selectVisibleDownloads(useDownloadsStore.getState()).map((r) => r.filename)).toEqual(sorted);
  });
});
