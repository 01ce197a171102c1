import { useMemo } from 'react';
import { foldProgress, type DownloadRecord } from '@/stores/download-record';
import { useDownloadsStore } from '@/stores/downloads-store';

// One download as it stands now: its record with the progress that arrived since its last status change.
export function useLiveDownload(id: string): DownloadRecord | undefined {
  const record = useDownloadsStore((state) => state.downloads.get(id));
  const live = useDownloadsStore((state) => state.live.get(id));
  return useMemo(() => record && foldProgress(record, live), [record, live]);
}

// The same without the segments' progress, for what shows only the totals (a collapsed row): a batch of segment
// events then changes nothing it holds, and it is not drawn again.
export function useLiveTotals(id: string): DownloadRecord | undefined {
  const record = useDownloadsStore((state) => state.downloads.get(id));
  const downloaded = useDownloadsStore((state) => state.live.get(id)?.downloaded);
  const size = useDownloadsStore((state) => state.live.get(id)?.size);
  const speed = useDownloadsStore((state) => state.live.get(id)?.speed);
  const eta = useDownloadsStore((state) => state.live.get(id)?.eta);
  return useMemo(
    () => record && foldProgress(record, { downloaded, size, speed, eta }),
    [record, downloaded, size, speed, eta],
  );
}
