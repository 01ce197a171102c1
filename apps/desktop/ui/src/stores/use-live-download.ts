import { useMemo } from 'react';
import { foldProgress, type DownloadRecord } from '@/stores/download-record';
import { useDownloadsStore } from '@/stores/downloads-store';

// One download as it stands now: its record with the progress that arrived since its last status change.
export function useLiveDownload(id: string): DownloadRecord | undefined {
  const record = useDownloadsStore((state) => state.downloads.get(id));
  const live = useDownloadsStore((state) => state.live.get(id));
  return useMemo(() => record && foldProgress(record, live), [record, live]);
}
