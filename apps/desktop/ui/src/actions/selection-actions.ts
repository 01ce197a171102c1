import { runStatusChange, type StatusChangeName } from '@/actions/status-change';
import type { DownloadStatus } from '@/lib/contract/records';
import type { DownloadRecord } from '@/stores/download-record';
import { useDownloadsStore } from '@/stores/downloads-store';

interface BulkStatusAction {
  // the statuses the action takes
  acts: readonly DownloadStatus[];
  change: StatusChangeName;
}

export const bulkStatusActions = {
  resume: { acts: ['paused', 'failed'], change: 'resume' },
  pause: { acts: ['downloading', 'pending', 'queued'], change: 'pause' },
  stop: { acts: ['downloading', 'paused'], change: 'cancel' },
} as const satisfies Record<string, BulkStatusAction>;

export type BulkStatusActionName = keyof typeof bulkStatusActions;

// Walks the selection in selection order, one command at a time, over the downloads whose status (at the click)
// the action takes; shows how many changed.
export function runOnSelection(name: BulkStatusActionName): Promise<number> {
  const action: BulkStatusAction = bulkStatusActions[name];
  const { selectedIds, downloads } = useDownloadsStore.getState();
  const targets = [...selectedIds]
    .map((id) => downloads.get(id))
    .filter((download): download is DownloadRecord => download !== undefined && action.acts.includes(download.status));
  return runStatusChange(targets, action.change, 'count');
}
