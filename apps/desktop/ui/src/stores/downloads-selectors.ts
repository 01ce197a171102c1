import { foldProgress, passesFilter, type DownloadRecord } from '@/stores/download-record';
import type { DownloadsState } from '@/stores/downloads-store';

// A record with its live progress laid over it.
export function selectRecord(state: Pick<DownloadsState, 'downloads' | 'live'>, id: string): DownloadRecord | undefined {
  const record = state.downloads.get(id);
  return record && foldProgress(record, state.live.get(id));
}

const collator = new Intl.Collator();

const compareBy: Record<DownloadsState['sortBy'], (a: DownloadRecord, b: DownloadRecord) => number> = {
  name: (a, b) => collator.compare(a.filename, b.filename),
  size: (a, b) => (a.size ?? 0) - (b.size ?? 0),
  progress: (a, b) => progressOf(a) - progressOf(b),
  date: (a, b) => Date.parse(a.created_at) - Date.parse(b.created_at),
  status: (a, b) => collator.compare(a.status, b.status),
};

function progressOf(record: DownloadRecord): number {
  return record.size ? record.downloaded / record.size : 0;
}

// The list's records: filtered by status and search, then sorted (stable in both directions), then narrowed to
// the queue and category chosen in the sidebar (null: all).
export function selectVisibleDownloads(
  state: Pick<DownloadsState, 'downloads' | 'live' | 'filter' | 'searchQuery' | 'sortBy' | 'sortOrder'>,
  narrow: { queueId?: string | null; categoryId?: string | null } = {},
): DownloadRecord[] {
  const query = state.searchQuery.toLowerCase();
  const records: DownloadRecord[] = [];
  for (const record of state.downloads.values()) {
    if (!passesFilter(record.status, state.filter)) continue;
    if (query && !record.filename.toLowerCase().includes(query) && !record.url.toLowerCase().includes(query)) continue;
    if (narrow.queueId != null && record.queue_id !== narrow.queueId) continue;
    if (narrow.categoryId != null && record.category_id !== narrow.categoryId) continue;
    records.push(foldProgress(record, state.live.get(record.id)));
  }
  const compare = compareBy[state.sortBy];
  const direction = state.sortOrder === 'asc' ? 1 : -1;
  return records.sort((a, b) => direction * compare(a, b));
}
