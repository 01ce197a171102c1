import type { TFunction } from 'i18next';
import { Icon } from '@/components/ui/icon';
import { Progress } from '@/components/ui/progress';
import { statusLooks } from '@/features/downloads/status-table';
import { backendErrorText } from '@/lib/backend-error-text';
import type { DownloadStatus } from '@/lib/contract/records';
import { statusKey } from '@/lib/status-words';
import type { DownloadRecord } from '@/stores/download-record';
import { cn } from '@/utils/class-names';
import { formatBytes, formatDuration, formatSpeed } from '@/utils/format';

export function StatusIcon({ status }: { status: DownloadStatus }) {
  const look = statusLooks[status];
  if (look.icon === null) {
    return (
      <span
        data-status-icon={status}
        className="block size-8 shrink-0 animate-spin rounded-full border-2 border-primary/30 border-t-primary"
      />
    );
  }
  return <Icon data-status-icon={status} name={look.icon} className={cn('size-8 shrink-0', look.iconClass)} />;
}

// The row's parts take the row's `t`: each useTranslation costs a copy of the i18next instance when a row is
// drawn, and scrolling draws a screenful of rows a frame.
export function StatusBadge({ status, t }: { status: DownloadStatus; t: TFunction }) {
  return (
    <span
      data-status-badge
      className={cn('shrink-0 rounded-sm px-1.5 py-0.5 text-[10px] font-medium', statusLooks[status].badgeClass)}
    >
      {t(statusKey(status))}
    </span>
  );
}

// While running or paused: the share done, or, without a size, a sweeping (running) or still (paused) stripe.
export function RowProgress({ download }: { download: DownloadRecord }) {
  if (download.size) return <Progress value={(download.downloaded / download.size) * 100} className="h-1.5" />;
  return (
    <div data-indeterminate className="relative h-1.5 w-full overflow-hidden rounded-full bg-muted">
      {download.status === 'downloading' ? (
        <div className="animate-indeterminate absolute inset-y-0 w-1/5 rounded-full bg-primary" />
      ) : (
        <div className="absolute inset-y-0 start-0 w-1/4 rounded-full bg-primary" />
      )}
    </div>
  );
}

export function InfoLine({ download, t }: { download: DownloadRecord; t: TFunction }) {
  const running = download.status === 'downloading';
  return (
    <div data-info-line className="flex min-w-0 items-center gap-3 text-xs text-muted-foreground">
      <span dir="ltr">
        {formatBytes(download.downloaded)}
        {download.size ? ` / ${formatBytes(download.size)}` : ''}
      </span>
      {running && (download.speed ?? 0) > 0 ? (
        <span className="text-primary">{formatSpeed(download.speed ?? 0)}</span>
      ) : null}
      {running && (download.eta ?? 0) > 0 ? (
        <span>{t('downloadItem.remaining', { time: formatDuration(download.eta ?? 0) })}</span>
      ) : null}
      {download.status === 'failed' && download.error ? (
        <span data-row-error title={download.error} className="min-w-0 flex-1 truncate text-destructive">
          {backendErrorText(t, download.error)}
        </span>
      ) : null}
    </div>
  );
}
