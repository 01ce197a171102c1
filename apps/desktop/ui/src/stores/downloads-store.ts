import { create } from 'zustand';
import type { Download, DownloadStatus } from '@/lib/contract/records';
import { afterScrollingStops } from '@/lib/scroll-quiet';
import { removeStoredState } from '@/lib/storage/stored-state';
import { createThrottledWriter } from '@/lib/storage/throttled-writer';
import {
  foldProgress,
  type DownloadFilter,
  type DownloadRecord,
  type LiveProgress,
  type ProgressUpdate,
  type SortKey,
  type SortOrder,
} from '@/stores/download-record';
import { downloadsKey, restoreDownloads, writeDownloads } from '@/stores/downloads-persistence';

export interface DownloadsState {
  downloads: ReadonlyMap<string, DownloadRecord>;
  live: ReadonlyMap<string, LiveProgress>;
  selectedIds: ReadonlySet<string>;
  lastSelectedId: string | null;
  focusedId: string | null;
  filter: DownloadFilter;
  searchQuery: string;
  sortBy: SortKey;
  sortOrder: SortOrder;

  addDownload(record: DownloadRecord): void;
  removeDownload(id: string): void;
  // Many at once, as one change of the list.
  removeDownloads(ids: readonly string[]): void;
  updateDownload(id: string, changes: Partial<DownloadRecord>): void;
  // One delivered batch of progress is one store change.
  applyProgress(updates: readonly ProgressUpdate[]): void;
  updateStatus(id: string, status: DownloadStatus, error: string | null): void;
  setSelected(ids: readonly string[]): void;
  toggleSelected(id: string, extend?: boolean, displayed?: readonly string[]): void;
  selectAll(ids?: readonly string[]): void;
  clearSelection(): void;
  setFocusedId(id: string | null): void;
  setFilter(filter: DownloadFilter): void;
  setSearchQuery(query: string): void;
  setSortBy(key: SortKey): void;
  setSortOrder(order: SortOrder): void;
  moveToQueue(ids: readonly string[], queueId: string): void;
}

// Writes reach local storage within a second of a status or structural change; progress rides along.
const writeDelayMs = 1000;
const scrollQuietMs = 1000;

// Ids whose records changed while the back end's list was being fetched: their changes are newer than the list.
let reconciling: { changed: Set<string>; removed: Set<string> } | undefined;
function touched(id: string, removed = false): void {
  if (!reconciling) return;
  reconciling.changed.add(id);
  if (removed) reconciling.removed.add(id);
}

function without<K, V>(map: ReadonlyMap<K, V>, key: K): ReadonlyMap<K, V> {
  if (!map.has(key)) return map;
  const copy = new Map(map);
  copy.delete(key);
  return copy;
}

const restored = restoreDownloads();

export const useDownloadsStore = create<DownloadsState>()((set, get) => {
  const changeRecords = (records: ReadonlyMap<string, DownloadRecord>, extra: Partial<DownloadsState> = {}) => {
    set({ downloads: records, ...extra });
    writer.schedule();
  };

  return {
    downloads: restored.downloads,
    live: new Map(),
    selectedIds: new Set(),
    lastSelectedId: null,
    focusedId: null,
    filter: restored.filter ?? 'all',
    searchQuery: '',
    sortBy: restored.sortBy ?? 'date',
    sortOrder: restored.sortOrder ?? 'desc',

    addDownload(record) {
      touched(record.id);
      const downloads = new Map(get().downloads);
      downloads.set(record.id, record);
      changeRecords(downloads, { live: without(get().live, record.id) });
    },

    removeDownload(id) {
      touched(id, true);
      const { downloads, selectedIds, live } = get();
      if (!downloads.has(id) && !selectedIds.has(id)) return;
      const selection = new Set(selectedIds);
      selection.delete(id);
      changeRecords(without(downloads, id), { selectedIds: selection, live: without(live, id) });
    },

    removeDownloads(ids) {
      const { downloads, selectedIds, live } = get();
      const records = new Map(downloads);
      const selection = new Set(selectedIds);
      const progress = new Map(live);
      for (const id of ids) {
        touched(id, true);
        records.delete(id);
        selection.delete(id);
        progress.delete(id);
      }
      if (records.size === downloads.size && selection.size === selectedIds.size) return;
      changeRecords(records, { selectedIds: selection, live: progress });
    },

    updateDownload(id, changes) {
      const { downloads, live } = get();
      const record = downloads.get(id);
      if (!record) return;
      touched(id);
      const next = new Map(downloads);
      next.set(id, { ...foldProgress(record, live.get(id)), ...changes, id });
      changeRecords(next, { live: without(live, id) });
    },

    applyProgress(updates) {
      const { downloads } = get();
      let live: Map<string, LiveProgress> | undefined;
      for (const update of updates) {
        const record = downloads.get(update.id);
        if (!record) continue;
        live ??= new Map(get().live);
        const entry: LiveProgress = { ...live.get(update.id) };
        if (update.kind === 'download') {
          entry.downloaded = update.downloaded;
          if (update.size !== null) entry.size = update.size;
          entry.speed = update.speed;
          entry.eta = update.eta;
        } else {
          if (update.position < 0 || update.position >= record.segments.length) continue;
          const segments = new Map(entry.segments);
          segments.set(update.position, update.downloaded);
          entry.segments = segments;
        }
        live.set(update.id, entry);
      }
      if (live) set({ live });
    },

    updateStatus(id, status, error) {
      const { downloads, live } = get();
      const known = downloads.get(id);
      if (!known) return;
      touched(id);
      const record = foldProgress(known, live.get(id));
      const next: DownloadRecord = { ...record, status, error };
      if (status !== 'downloading') {
        next.speed = 0;
        next.eta = null;
      }
      if (status === 'completed') {
        if (record.size !== null) next.downloaded = record.size;
        next.completed_at = new Date().toISOString();
      }
      const records = new Map(downloads);
      records.set(id, next);
      changeRecords(records, { live: without(live, id) });
    },

    setSelected(ids) {
      set({ selectedIds: new Set(ids), lastSelectedId: ids.at(-1) ?? null });
    },

    toggleSelected(id, extend = false, displayed = []) {
      const { selectedIds, lastSelectedId } = get();
      const selection = new Set(selectedIds);
      const from = lastSelectedId === null ? -1 : displayed.indexOf(lastSelectedId);
      const to = displayed.indexOf(id);
      if (extend && lastSelectedId !== null && lastSelectedId !== id && from >= 0 && to >= 0) {
        const [low, high] = from < to ? [from, to] : [to, from];
        for (const rangeId of displayed.slice(low, high + 1)) selection.add(rangeId);
      } else if (selection.has(id)) {
        selection.delete(id);
      } else {
        selection.add(id);
      }
      set({ selectedIds: selection, lastSelectedId: id });
    },

    selectAll(ids) {
      set({ selectedIds: new Set(ids ?? get().downloads.keys()) });
    },

    clearSelection() {
      set({ selectedIds: new Set(), lastSelectedId: null, focusedId: null });
    },

    setFocusedId(id) {
      set({ focusedId: id });
    },

    setFilter(filter) {
      set({ filter });
      writer.schedule();
    },

    setSearchQuery(searchQuery) {
      set({ searchQuery });
    },

    setSortBy(sortBy) {
      set({ sortBy });
      writer.schedule();
    },

    setSortOrder(sortOrder) {
      set({ sortOrder });
      writer.schedule();
    },

    moveToQueue(ids, queueId) {
      const { downloads } = get();
      const records = new Map(downloads);
      let changed = false;
      for (const id of ids) {
        const record = records.get(id);
        if (!record) continue;
        touched(id);
        records.set(id, { ...record, queue_id: queueId });
        changed = true;
      }
      if (changed) changeRecords(records);
    },
  };
});

function writeNow(): void {
  const { downloads, live, filter, sortBy, sortOrder } = useDownloadsStore.getState();
  const records =
    live.size === 0
      ? downloads.values()
      : [...downloads.values()].map((record) => foldProgress(record, live.get(record.id)));
  writeDownloads(records, { filter, sortBy, sortOrder });
}

// Writing thousands of records takes the main thread for a good part of a second: it waits until the list is
// not being scrolled.
const writer = createThrottledWriter(writeNow, writeDelayMs, (run) => afterScrollingStops(run, scrollQuietMs));

if (typeof window !== 'undefined') {
  window.addEventListener('pagehide', () => writer.flush());
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') writer.flush();
  });
}

// Persistence controls: write a pending change now; stop writing (before a reset reloads the page); forget the
// stored list.
export const downloadsPersistence = {
  flush: () => writer.flush(),
  hold: () => writer.hold(),
  clear: () => {
    writer.hold();
    removeStoredState(downloadsKey);
  },
};

// The back end's list, fetched once the listeners are registered, reconciles the cached one: its fields win,
// records it lacks are dropped, new ones are added, and changes made by events during the call are kept.
export async function reconcileDownloads(fetchList: () => Promise<readonly Download[]>): Promise<void> {
  const window = { changed: new Set<string>(), removed: new Set<string>() };
  reconciling = window;
  let list: readonly Download[];
  try {
    list = await fetchList();
  } finally {
    if (reconciling === window) reconciling = undefined;
  }
  const { downloads, live, selectedIds } = useDownloadsStore.getState();
  const fromBackend = new Map(list.map((record) => [record.id, record]));
  const records = new Map<string, DownloadRecord>();
  for (const [id, record] of downloads) {
    const fresh = fromBackend.get(id);
    if (window.changed.has(id)) records.set(id, record);
    else if (fresh) records.set(id, { ...record, ...fresh });
  }
  for (const record of [...list].reverse()) {
    if (!records.has(record.id) && !window.removed.has(record.id))
      records.set(record.id, { ...record, speed: 0, eta: null });
  }
  const keptLive = new Map([...live].filter(([id]) => records.has(id)));
  const selection = new Set([...selectedIds].filter((id) => records.has(id)));
  useDownloadsStore.setState({ downloads: records, live: keptLive, selectedIds: selection });
  writer.schedule();
}
