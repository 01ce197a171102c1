import { z } from '@/lib/zod';
import { download } from '@/lib/contract/records';
import { log } from '@/lib/log';
import { safeDecode } from '@/lib/plain-check';
import { readStoredState, writeStoredState } from '@/lib/storage/stored-state';
import {
  filters,
  sortKeys,
  type DownloadFilter,
  type DownloadRecord,
  type SortKey,
  type SortOrder,
} from '@/stores/download-record';

export const downloadsKey = 'corvantile-downloads';

// The written form is lean: no cookies and no speed or time left, so that a few thousand downloads fit into the
// storage quota. The back end's list reconciles the cache at every start.
export type StoredRecord = Omit<DownloadRecord, 'cookies' | 'speed' | 'eta'>;

const storedRecord = z.object({ ...download.shape, cookies: z.string().nullable().optional() });

export interface RestoredDownloads {
  downloads: Map<string, DownloadRecord>;
  filter?: DownloadFilter;
  sortBy?: SortKey;
  sortOrder?: SortOrder;
}

function entriesOf(value: unknown): Array<[unknown, unknown]> {
  if (Array.isArray(value))
    return value.filter((pair): pair is [unknown, unknown] => Array.isArray(pair) && pair.length === 2);
  if (typeof value === 'object' && value !== null) return Object.entries(value);
  return [];
}

// Reads the cache. Speed and time left are not kept: a restored record shows none until the back end reports.
export function restoreDownloads(): RestoredDownloads {
  const state = readStoredState(downloadsKey) as Record<string, unknown> | undefined;
  const restored: RestoredDownloads = { downloads: new Map() };
  if (!state || typeof state !== 'object') return restored;
  let dropped = 0;
  for (const [, value] of entriesOf(state.downloads)) {
    const result = safeDecode(storedRecord, value);
    if (!result.success) {
      dropped += 1;
      continue;
    }
    restored.downloads.set(result.data.id, {
      ...result.data,
      cookies: result.data.cookies ?? null,
      speed: 0,
      eta: null,
    });
  }
  if (dropped) log.warn(`[Downloads] ${dropped} stored record(s) could not be read and were left out`);
  if (filters.includes(state.filter as DownloadFilter)) restored.filter = state.filter as DownloadFilter;
  if (sortKeys.includes(state.sortBy as SortKey)) restored.sortBy = state.sortBy as SortKey;
  if (state.sortOrder === 'asc' || state.sortOrder === 'desc') restored.sortOrder = state.sortOrder;
  return restored;
}

export function leanRecord(record: DownloadRecord): StoredRecord {
  const { cookies: _cookies, speed: _speed, eta: _eta, ...lean } = record;
  return lean;
}

export function writeDownloads(
  records: Iterable<DownloadRecord>,
  view: { filter: DownloadFilter; sortBy: SortKey; sortOrder: SortOrder },
): boolean {
  const pairs: Array<[string, StoredRecord]> = [];
  for (const record of records) pairs.push([record.id, leanRecord(record)]);
  return writeStoredState(downloadsKey, {
    downloads: pairs,
    filter: view.filter,
    sortBy: view.sortBy,
    sortOrder: view.sortOrder,
    searchQuery: '',
    selectedIds: [],
    lastSelectedId: null,
    focusedId: null,
  });
}
