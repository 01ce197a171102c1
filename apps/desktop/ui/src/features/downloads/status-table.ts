import type { IconName } from '@/components/ui/icon-table';
import type { DownloadStatus } from '@/lib/contract/records';

export type RowAction = 'pause' | 'resume' | 'retry' | 'cancel' | 'openFile' | 'openFolder';

export interface StatusLook {
  // null: the spinning ring of a running download
  icon: IconName | null;
  iconClass: string;
  badgeClass: string;
  button: { icon: IconName; labelKey: string; action: RowAction } | null;
}

const muted = 'text-muted-foreground';
const mutedBadge = 'text-muted-foreground bg-muted';
const start = { icon: 'play', labelKey: 'common.start', action: 'resume' } as const;

// How a row looks and what its one button does, by status.
export const statusLooks: Record<DownloadStatus, StatusLook> = {
  pending: { icon: 'clock', iconClass: muted, badgeClass: mutedBadge, button: start },
  queued: { icon: 'clock', iconClass: muted, badgeClass: mutedBadge, button: start },
  downloading: {
    icon: null,
    iconClass: '',
    badgeClass: 'text-primary bg-primary/10',
    button: { icon: 'pause', labelKey: 'common.pause', action: 'pause' },
  },
  paused: {
    icon: 'pause',
    iconClass: 'text-amber-500',
    badgeClass: 'text-amber-500 bg-amber-500/10',
    button: { icon: 'play', labelKey: 'common.resume', action: 'resume' },
  },
  completed: {
    icon: 'check-circle',
    iconClass: 'text-primary-500',
    badgeClass: 'text-primary-500 bg-primary-500/10',
    button: { icon: 'folder-open', labelKey: 'categories.openFolder', action: 'openFolder' },
  },
  failed: {
    icon: 'x-circle',
    iconClass: 'text-destructive',
    badgeClass: 'text-destructive bg-destructive/10',
    button: { icon: 'refresh', labelKey: 'common.retry', action: 'retry' },
  },
  cancelled: {
    icon: 'document',
    iconClass: muted,
    badgeClass: mutedBadge,
    button: { icon: 'refresh', labelKey: 'downloadItem.redownload', action: 'retry' },
  },
  deleted: { icon: 'document', iconClass: muted, badgeClass: 'text-destructive bg-destructive/10', button: null },
};

// Whether the collapsed row carries a progress bar, which makes it taller.
export const showsProgress = (status: DownloadStatus) => status === 'downloading' || status === 'paused';

export interface MenuActionItem {
  labelKey: string;
  icon: IconName;
  action: RowAction;
}

// The status-dependent part of the row menu, in its order; null stands for a separator.
export function statusMenuItems(status: DownloadStatus): Array<MenuActionItem | null> {
  const items: Array<MenuActionItem | null> = [];
  if (status === 'completed') {
    items.push({ labelKey: 'downloadItem.openFile', icon: 'external-link', action: 'openFile' });
    items.push({ labelKey: 'categories.openFolder', icon: 'folder-open', action: 'openFolder' });
    items.push(null);
  }
  if (status === 'downloading') items.push({ labelKey: 'common.pause', icon: 'pause', action: 'pause' });
  if (status === 'paused') items.push({ labelKey: 'common.resume', icon: 'play', action: 'resume' });
  if (status === 'failed') items.push({ labelKey: 'downloadItem.retryDownload', icon: 'refresh', action: 'retry' });
  if (status === 'cancelled') items.push({ labelKey: 'downloadItem.redownload', icon: 'refresh', action: 'retry' });
  if (status === 'downloading' || status === 'paused')
    items.push({ labelKey: 'downloadItem.stopDownload', icon: 'stop', action: 'cancel' });
  if (status === 'queued' || status === 'pending')
    items.push({ labelKey: 'downloadItem.startNow', icon: 'play', action: 'resume' });
  return items;
}
