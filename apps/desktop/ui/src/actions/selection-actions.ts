import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import type { DownloadStatus } from '@/lib/contract/records';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useDownloadsStore } from '@/stores/downloads-store';

interface BulkStatusAction {
  acts: readonly DownloadStatus[];
  status: DownloadStatus;
  command: 'resume_download' | 'pause_download' | 'cancel_download';
  failure: string;
  // whether a refused command puts the previous status back
  rollsBack: boolean;
  toastKey: string;
}

export const bulkStatusActions = {
  resume: { acts: ['paused', 'failed'], status: 'downloading', command: 'resume_download', failure: 'Failed to resume download', rollsBack: true, toastKey: 'toasts.resumedN' },
  pause: {
    acts: ['downloading', 'pending', 'queued'],
    status: 'paused',
    command: 'pause_download',
    failure: 'Failed to pause download',
    rollsBack: true,
    toastKey: 'toasts.pausedN',
  },
  stop: { acts: ['downloading', 'paused'], status: 'cancelled', command: 'cancel_download', failure: 'Failed to cancel download', rollsBack: false, toastKey: 'toasts.stoppedN' },
} as const satisfies Record<string, BulkStatusAction>;

export type BulkStatusActionName = keyof typeof bulkStatusActions;

// Walks the selection in selection order, one command at a time, over the downloads whose status (at the click)
// the action takes; shows how many changed.
export async function runOnSelection(name: BulkStatusActionName): Promise<number> {
  const action: BulkStatusAction = bulkStatusActions[name];
  const { selectedIds, downloads } = useDownloadsStore.getState();
  const targets = [...selectedIds].map((id) => downloads.get(id)).filter((download) => download !== undefined && action.acts.includes(download.status));
  let count = 0;
  for (const download of targets) {
    if (!download) continue;
    useDownloadsStore.getState().updateStatus(download.id, action.status, null);
    if (!host().inside) {
      count += 1;
      continue;
    }
    try {
      await host().invoke(action.command, { id: download.id });
      count += 1;
    } catch (error) {
      log.error(action.failure, download.id, errorText(error));
      if (action.rollsBack) useDownloadsStore.getState().updateStatus(download.id, download.status, download.error);
    }
  }
  if (count > 0) toast.success(i18n.t(action.toastKey, { n: count }));
  return count;
}
