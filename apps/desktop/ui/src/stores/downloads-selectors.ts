import { foldProgress, passesFilter, type DownloadRecord } from '@/stores/download-record';
import type { DownloadsState } from '@/stores/downloads-store';
import { nameCollator } from '@/utils/format';

// A record with its live progress laid over it.
export function selectRecord(
  state: Pick<DownloadsState, 'downloads' | 'live'>,
  id: string,
): DownloadRecord | undefined {
  const record = state.downloads.get(id);
  return record && foldProgress(record, state.live.get(id));
}

// Each record's sort key is computed once per sort, not once per comparison.
const keyOf: Record<DownloadsState['sortBy'], (record: DownloadRecord) => number | string> = {
  name: (record) => record.filename,
  size: (record) => record.size ?? 0,
  progress: (record) => progressOf(record),
  date: (record) => Date.parse(record.created_at),
  status: (record) => record.status,
};

// Texts compare as the interface's language orders them (the machine's own locale may be POSIX, which puts
// every capital before every small letter).
function compareKeys(a: number | string, b: number | string, collator: Intl.Collator): number {
  return typeof a === 'number' && typeof b === 'number' ? a - b : collator.compare(String(a), String(b));
}

function progressOf(record: DownloadRecord): number {
  return record.size ? record.downloaded / record.size : 0;
}

// Whether the status filter, the search and the sidebar's queue and category (null: all) let a record through.
function shows(record: DownloadRecord, filter: DownloadsState['filter'], query: string, narrow: Narrowing): boolean {
  if (!passesFilter(record.status, filter)) return false;
  if (query && !record.filename.toLowerCase().includes(query) && !record.url.toLowerCase().includes(query))
    return false;
  if (narrow.queueId != null && record.queue_id !== narrow.queueId) return false;
  return narrow.categoryId == null || record.category_id === narrow.categoryId;
}

interface Narrowing {
  queueId?: string | null;
  categoryId?: string | null;
}

// The records the status filter and search let through, in the store's order and without their live progress:
// for what needs only their statuses and queues.
export function selectFilteredDownloads(
  state: Pick<DownloadsState, 'downloads' | 'filter' | 'searchQuery'>,
): DownloadRecord[] {
  const query = state.searchQuery.toLowerCase();
  const records: DownloadRecord[] = [];
  for (const record of state.downloads.values()) if (shows(record, state.filter, query, {})) records.push(record);
  return records;
}

// The list's records: filtered by status and search, then sorted (stable in both directions), then narrowed to
// the queue and category chosen in the sidebar (null: all).
export function selectVisibleDownloads(
  state: Pick<DownloadsState, 'downloads' | 'live' | 'filter' | 'searchQuery' | 'sortBy' | 'sortOrder'>,
  narrow: Narrowing = {},
): DownloadRecord[] {
  const query = state.searchQuery.toLowerCase();
  const records: DownloadRecord[] = [];
  for (const record of state.downloads.values()) {
    if (shows(record, state.filter, query, narrow)) records.push(foldProgress(record, state.live.get(record.id)));
  }
  const key = keyOf[state.sortBy];
  const direction = state.sortOrder === 'asc' ? 1 : -1;
  const collator = nameCollator();
  return records
    .map((record) => ({ record, key: key(record) }))
    .sort((a, b) => direction * compareKeys(a.key, b.key, collator))
    .map((entry) => entry.record);
}
