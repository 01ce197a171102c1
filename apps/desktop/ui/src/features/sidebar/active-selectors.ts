import type { DownloadRecord } from '@/stores/download-record';
import type { DownloadsState } from '@/stores/downloads-store';

// The ids of the downloads that are downloading, in store order, recomputed only when the records change (progress
// lives beside them), so a progress event costs nothing here.
let cached: { downloads: ReadonlyMap<string, DownloadRecord>; ids: string[] } | undefined;
export function selectActiveIds(state: Pick<DownloadsState, 'downloads'>): string[] {
  if (cached?.downloads !== state.downloads) {
    const ids = [...state.downloads.values()]
      .filter((record) => record.status === 'downloading')
      .map((record) => record.id);
    cached = { downloads: state.downloads, ids };
  }
  return cached.ids;
}

// The summed speed of the downloads that are running, with their latest progress.
export function selectNetworkSpeed(state: Pick<DownloadsState, 'downloads' | 'live'>): number {
  let total = 0;
  for (const record of state.downloads.values()) {
    if (record.status !== 'downloading') continue;
    const speed = state.live.get(record.id)?.speed ?? record.speed;
    if (typeof speed === 'number') total += speed;
  }
  return total;
}
