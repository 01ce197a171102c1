import type { Download, DownloadStatus } from '@/lib/contract/records';

// A download as the interface holds it: the back end's record plus the last progress event's speed and time left.
export interface DownloadRecord extends Download {
  speed?: number;
  eta?: number | null;
}

// Progress between status changes: kept beside the records so that a progress event never copies the list.
export interface LiveProgress {
  downloaded?: number;
  size?: number | null;
  speed?: number;
  eta?: number | null;
  // segment position -> bytes of that segment
  segments?: ReadonlyMap<number, number>;
}

export type ProgressUpdate =
  | { kind: 'download'; id: string; downloaded: number; size: number | null; speed: number; eta: number | null }
  | { kind: 'segment'; id: string; position: number; downloaded: number };

export function foldProgress(record: DownloadRecord, live: LiveProgress | undefined): DownloadRecord {
  if (!live) return record;
  const folded: DownloadRecord = { ...record };
  if (live.downloaded !== undefined) folded.downloaded = live.downloaded;
  if (live.size != null) folded.size = live.size;
  if (live.speed !== undefined) folded.speed = live.speed;
  if (live.eta !== undefined) folded.eta = live.eta;
  if (live.segments) {
    folded.segments = record.segments.map((segment, position) => {
      const downloaded = live.segments?.get(position);
      return downloaded === undefined ? segment : { ...segment, downloaded };
    });
  }
  return folded;
}

export const filters = ['all', 'active', 'completed', 'failed', 'queued', 'paused'] as const;
export type DownloadFilter = (typeof filters)[number];
export const sortKeys = ['name', 'size', 'progress', 'date', 'status'] as const;
export type SortKey = (typeof sortKeys)[number];
export type SortOrder = 'asc' | 'desc';

const filterStatuses: Record<DownloadFilter, readonly DownloadStatus[] | null> = {
  all: null,
  active: ['downloading'],
  completed: ['completed'],
  failed: ['failed'],
  queued: ['queued', 'pending'],
  paused: ['paused'],
};

export function passesFilter(status: DownloadStatus, filter: DownloadFilter): boolean {
  const statuses = filterStatuses[filter];
  return statuses === null || statuses.includes(status);
}
