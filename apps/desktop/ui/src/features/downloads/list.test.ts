import { beforeEach, describe, expect, it } from 'vitest';
import { autoScrollStep, bandRows, placeMenu, rowsToDraw } from '@/features/downloads/list-geometry';
import { computeShownIds, watchShownIds, type FrameScheduler, type ShownInputs } from '@/features/downloads/shown-list';
import { i18n } from '@/i18n/i18n';
import type { Download, DownloadStatus } from '@/lib/contract/records';
import { useCategoriesStore } from '@/stores/categories-store';
import type { DownloadRecord } from '@/stores/download-record';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';
import { readFixtures } from '@/testing/fixtures';

const [answer] = readFixtures('from-backend/commands').get('get_downloads.answer') as Download[];
const queueA = '00000000-0000-4000-8000-00000000000a';
const queueB = '00000000-0000-4000-8000-00000000000b';

function download(name: string, status: DownloadStatus, changes: Partial<Download> = {}): DownloadRecord {
  return {
    ...(answer as Download),
    id: name,
    filename: `${name}.bin`,
    url: `https://host.test/${name}`,
    status,
    queue_id: queueA,
    category_id: null,
    ...changes,
  };
}

const records = [
  download('alpha', 'downloading', { created_at: '2026-01-01T00:00:01Z' }),
  download('beta', 'pending', { created_at: '2026-01-01T00:00:02Z', queue_id: queueB }),
  download('gamma', 'queued', { created_at: '2026-01-01T00:00:03Z', category_id: 'video' }),
  download('delta', 'cancelled', {
    created_at: '2026-01-01T00:00:04Z',
    url: 'https://EXAMPLE.test/d',
    category_id: 'video',
    queue_id: queueB,
  }),
  download('Example-epsilon', 'completed', { created_at: '2026-01-01T00:00:05Z' }),
];

function inputs(changes: Partial<ShownInputs> = {}): ShownInputs {
  return {
    downloads: new Map(records.map((record) => [record.id, record])),
    live: new Map(),
    filter: 'all',
    searchQuery: '',
    sortBy: 'date',
    sortOrder: 'asc',
    queueId: null,
    categoryId: null,
    language: 'en',
    ...changes,
  };
}

describe('the shown list', () => {
  it.each<[string, Partial<ShownInputs>, string[]]>([
    ['all statuses, cancelled included, in date order', {}, ['alpha', 'beta', 'gamma', 'delta', 'Example-epsilon']],
    ['queued takes pending too', { filter: 'queued' }, ['beta', 'gamma']],
    ['cancelled shows only under all', { filter: 'failed' }, []],
    ['search ignores case in the name and the link', { searchQuery: 'EXAMPLE' }, ['delta', 'Example-epsilon']],
    ['a queue narrows after the status', { filter: 'queued', queueId: queueB }, ['beta']],
    ['a category narrows after the search', { searchQuery: 'example', categoryId: 'video' }, ['delta']],
    ['queue and category together', { queueId: queueB, categoryId: 'video' }, ['delta']],
    ['descending keeps the narrowing', { sortOrder: 'desc', queueId: queueA }, ['Example-epsilon', 'gamma', 'alpha']],
  ])('%s', (_case, changes, expected) => {
    expect(computeShownIds(inputs(changes))).toEqual(expected);
  });
});

describe('recomputing the shown list', () => {
  let frames: Array<() => void>;
  const scheduler: FrameScheduler = { request: (callback) => frames.push(callback), cancel: () => undefined };
  const runFrame = () => frames.splice(0).forEach((callback) => callback());

  beforeEach(() => {
    frames = [];
    useDownloadsStore.setState({
      downloads: new Map(records.map((record) => [record.id, record])),
      live: new Map(),
      filter: 'all',
      searchQuery: '',
      sortBy: 'date',
      sortOrder: 'asc',
    });
    useQueuesStore.setState({ selectedQueueId: null });
    useCategoriesStore.setState({ selectedCategoryId: null });
  });

  it('waits for the frame and reports once for several changes', () => {
    const reports: string[][] = [];
    const watch = watchShownIds((ids) => reports.push(ids), scheduler);
    useDownloadsStore.getState().setFilter('queued');
    useQueuesStore.getState().setSelectedQueue(queueB);
    useCategoriesStore.getState().setSelectedCategory(null);
    expect(frames).toHaveLength(1);
    expect(reports).toEqual([]);
    runFrame();
    expect(reports).toEqual([['beta']]);
    watch.stop();
  });

  it('ignores progress unless the list is sorted by progress', () => {
    const reports: string[][] = [];
    const watch = watchShownIds((ids) => reports.push(ids), scheduler);
    useDownloadsStore
      .getState()
      .applyProgress([{ kind: 'download', id: 'alpha', downloaded: 10, size: 100, speed: 5, eta: 3 }]);
    expect(frames).toHaveLength(0);
    useDownloadsStore.getState().setSortBy('progress');
    runFrame();
    reports.length = 0;
    useDownloadsStore
      .getState()
      .applyProgress([{ kind: 'download', id: 'gamma', downloaded: 90, size: 100, speed: 5, eta: 3 }]);
    expect(frames).toHaveLength(1);
    runFrame();
    expect(reports.at(-1)?.at(-1)).toBe('Example-epsilon');
    watch.stop();
  });

  it('reports the first rows of an empty list at once, and waits for the frame again once it shows rows', () => {
    useDownloadsStore.setState({ downloads: new Map() });
    const reports: string[][] = [];
    const watch = watchShownIds((ids) => reports.push(ids), scheduler);
    useDownloadsStore.setState({ downloads: new Map(records.map((record) => [record.id, record])) });
    expect(frames).toHaveLength(0);
    expect(reports).toEqual([['alpha', 'beta', 'gamma', 'delta', 'Example-epsilon']]);
    useDownloadsStore.getState().setFilter('queued');
    expect(reports).toHaveLength(1);
    runFrame();
    expect(reports.at(-1)).toEqual(['beta', 'gamma']);
    watch.stop();
  });

  it('sorts names again when the language changes', async () => {
    useDownloadsStore.setState({
      downloads: new Map(
        [download('zeta', 'queued'), download('تقرير', 'queued')].map((record) => [record.id, record]),
      ),
      sortBy: 'name',
    });
    const reports: string[][] = [];
    const watch = watchShownIds((ids) => reports.push(ids), scheduler);
    await i18n.changeLanguage('ar');
    runFrame();
    await i18n.changeLanguage('en');
    runFrame();
    expect(reports).toEqual([
      ['تقرير', 'zeta'],
      ['zeta', 'تقرير'],
    ]);
    watch.stop();
  });

  it('stays silent when a change leaves the same ids in the same order', () => {
    const reports: string[][] = [];
    const watch = watchShownIds((ids) => reports.push(ids), scheduler);
    useDownloadsStore.getState().updateDownload('alpha', { speed_limit: 2048 });
    runFrame();
    expect(reports).toEqual([]);
    watch.stop();
  });
});

describe('rubber band rows', () => {
  // three rows of 84 px with 6 px between them, after 8 px of padding
  const starts = [8, 98, 188];
  const height = 8 + 3 * 84 + 2 * 6 + 8;
  it.each<[string, number, number, [number, number] | null]>([
    ['inside one row', 20, 60, [0, 0]],
    ['over three rows, dragged upwards', 250, 10, [0, 2]],
    ['from the gap takes the row above it', 95, 100, [0, 1]],
    ['the padding above counts as the first row', 0, 3, [0, 0]],
    ['past the end clamps to the last row', 200, 5000, [2, 2]],
    ['above the content', -50, -1, null],
    ['below the content', height, height + 40, null],
  ])('%s', (_case, y1, y2, expected) => {
    expect(bandRows(starts, height, y1, y2)).toEqual(expected);
  });

  it('selects nothing of an empty list', () => {
    expect(bandRows([], 0, 0, 100)).toBeNull();
  });
});

describe('rows to draw', () => {
  // 100 rows of 84 px with 6 px between them, after 8 px of padding: row n spans 8 + 90n to 92 + 90n.
  const rows = Array.from({ length: 100 }, (_, n) => ({ start: 8 + 90 * n, end: 92 + 90 * n }));
  const range = (startIndex: number, endIndex: number) => ({ startIndex, endIndex, overscan: 5, count: 100 });
  const span = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, offset) => from + offset);
  // Each range is the virtualizer's for that view: the last row starting at or before its start, through the
  // first row ending at or after its end.
  it.each<[string, ReturnType<typeof range>, number, number, number[]]>([
    ['rows cut by both edges are in view', range(21, 24), 1900, 2200, span(16, 29)],
    ['the row before a start in the gap is not', range(20, 24), 1894, 2194, span(16, 29)],
    ['the row just ended at the start is not', range(20, 24), 1892, 2192, span(16, 29)],
    ['the row after an end in the gap is not', range(21, 24), 1900, 2165, span(16, 28)],
    ['the row starting at the end is not', range(21, 24), 1900, 2168, span(16, 28)],
    ['the overscan stops at the first row', range(0, 3), 0, 300, span(0, 8)],
    ['and at the last', range(96, 99), 8650, 8950, span(91, 99)],
    ['one row in view stays', range(20, 20), 1810, 1890, span(15, 25)],
  ])('%s', (_case, virtualRange, viewStart, viewEnd, expected) => {
    expect(rowsToDraw(virtualRange, rows, viewStart, viewEnd)).toEqual(expected);
  });
});

describe('edge auto-scroll', () => {
  it.each<[string, number, number]>([
    ['100 px above the list', 100 - 100, -51],
    ['at the top zone outer edge', 100, -18],
    ['inside the top zone', 100 + 28, -9],
    ['in the middle', 400, 0],
    ['at the bottom zone outer edge', 700, 18],
    ['past the bottom', 756, 36],
  ])('%s', (_case, y, step) => {
    expect(autoScrollStep(y, 100, 700)).toBe(step);
  });
});

describe('menu placement', () => {
  it.each<[string, number, number, number, { left: number; top: number }]>([
    ['bottom-right corner of 1000 x 700, 7 items', 1000, 700, 7, { left: 790, top: 438 }],
    ['room enough', 300, 200, 7, { left: 300, top: 200 }],
    ['top-left corner keeps a margin', 2, 4, 3, { left: 10, top: 10 }],
    ['too tall for the window sticks to the top margin', 500, 300, 30, { left: 500, top: 10 }],
  ])('%s', (_case, x, y, items, place) => {
    expect(placeMenu(x, y, items, 1000, 700)).toEqual(place);
  });
});
