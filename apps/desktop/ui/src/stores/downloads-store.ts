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
import {
  anyAnswerWindowOpen,
  closeAnswerWindow,
  noteChanged,
  noteHeardProgress,
  noteHeardStatus,
  noteRemoved,
  openAnswerWindow,
  type AnswerWindow,
} from '@/stores/answer-windows';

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

// What a status event changes in a record (the progress it folds in with it).
const statusFields: readonly (keyof DownloadRecord)[] = [
  'status',
  'error',
  'speed',
  'eta',
  'downloaded',
  'size',
  'segments',
  'completed_at',
];
const progressFields: readonly (keyof DownloadRecord)[] = ['downloaded', 'size', 'segments', 'speed', 'eta'];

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
      noteChanged(record.id, 'all');
      const downloads = new Map(get().downloads);
      downloads.set(record.id, record);
      changeRecords(downloads, { live: without(get().live, record.id) });
    },

    removeDownload(id) {
      noteRemoved(id);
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
        noteRemoved(id);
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
      noteChanged(
        id,
        live.has(id)
          ? [...(Object.keys(changes) as (keyof DownloadRecord)[]), ...progressFields]
          : (Object.keys(changes) as (keyof DownloadRecord)[]),
      );
      const next = new Map(downloads);
      next.set(id, { ...foldProgress(record, live.get(id)), ...changes, id });
      changeRecords(next, { live: without(live, id) });
    },

    applyProgress(updates) {
      const { downloads } = get();
      let live: Map<string, LiveProgress> | undefined;
      for (const update of updates) {
        const record = downloads.get(update.id);
        if (!record) {
          if (anyAnswerWindowOpen()) noteHeardProgress(update);
          continue;
        }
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
      if (!known) {
        if (anyAnswerWindowOpen()) noteHeardStatus(id, status, error);
        return;
      }
      noteChanged(id, statusFields);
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
        noteChanged(id, ['queue_id']);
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

// A record of an answer where the store holds one: the answer's fields, except those changed during the call.
function fillIn(held: DownloadRecord, fresh: Download, changed: Set<keyof DownloadRecord> | 'all' | undefined) {
  if (changed === 'all') return held;
  const merged: DownloadRecord = { ...held, ...fresh };
  for (const field of changed ?? []) Object.assign(merged, { [field]: held[field] });
  return merged;
}

// The one rule by which records a command answered with join the list. `whole`: the answer is the back end's whole
// list, so a record it lacks is gone, unless it changed during the call. A record removed during the call stays
// removed; for one the list did not hold, what events told during the call is applied after it.
function joinAnswer(window: AnswerWindow, answer: readonly Download[], whole: boolean): void {
  const { downloads, live, selectedIds } = useDownloadsStore.getState();
  const fromAnswer = new Map(answer.map((record) => [record.id, record]));
  const records = new Map<string, DownloadRecord>();
  for (const [id, held] of downloads) {
    const fresh = fromAnswer.get(id);
    if (fresh) records.set(id, fillIn(held, fresh, window.changed.get(id)));
    else if (!whole || window.changed.has(id)) records.set(id, held);
  }
  const added: string[] = [];
  for (const record of whole ? [...answer].reverse() : answer) {
    if (records.has(record.id) || window.removed.has(record.id)) continue;
    records.set(record.id, { ...record, speed: 0, eta: null });
    added.push(record.id);
  }
  const keptLive = new Map([...live].filter(([id]) => records.has(id)));
  const selection = new Set([...selectedIds].filter((id) => records.has(id)));
  useDownloadsStore.setState({ downloads: records, live: keptLive, selectedIds: selection });
  writer.schedule();
  const store = useDownloadsStore.getState();
  for (const id of added) {
    const heard = window.heard.get(id);
    if (!heard) continue;
    if (heard.status) store.updateStatus(id, heard.status.status, heard.status.error);
    if (heard.progress.size > 0) store.applyProgress([...heard.progress.values()]);
  }
}

async function answeredRecords(call: () => Promise<readonly Download[]>, whole: boolean): Promise<readonly Download[]> {
  const window = openAnswerWindow();
  let answer: readonly Download[];
  try {
    answer = await call();
  } finally {
    closeAnswerWindow(window);
  }
  joinAnswer(window, answer, whole);
  return answer;
}

// The back end's list reconciles the held one (at start-up and after events were lost): its fields win, records it
// lacks are dropped, new ones are added, and what events changed during the call is kept.
export async function reconcileDownloads(fetchList: () => Promise<readonly Download[]>): Promise<void> {
  await answeredRecords(fetchList, true);
}

// Runs a command that adds downloads and answers with their records, and adds them to the list: every command
// that adds records goes through here, so that an answer never undoes what the events told while it was on its way.
export function addAnsweredDownloads(call: () => Promise<readonly Download[]>): Promise<readonly Download[]> {
  return answeredRecords(call, false);
}
