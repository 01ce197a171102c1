import type { IconName } from '@/components/ui/icon-table';
import type { DownloadStatus } from '@/lib/contract/records';
import { formatDateTime, formatSpeed } from '@/utils/format';

type Translate = (key: string) => string;

// The dialog's own measured speed: whole bytes, then KB/s with one decimal, then two, every decimal shown so that
// the figure keeps its width from one second to the next.
export function measuredSpeedText(bytesPerSecond: number): string {
  return formatSpeed(bytesPerSecond, { decimals: [0, 1, 2], fixed: true });
}

// A limit in KB/s as the slider's label shows it; 0 is no limit.
export function limitText(kilobytes: number, t: Translate): string {
  if (kilobytes === 0) return t('downloadItem.unlimited');
  return formatSpeed(kilobytes * 1024, { decimals: [0, 0, 1, 2], fixed: true });
}

// A stored limit in bytes per second as the slider's KB/s; none is 0.
export function limitKilobytes(bytesPerSecond: number | null): number {
  return bytesPerSecond ? Math.round(bytesPerSecond / 1024) : 0;
}

export function dateText(value: string | null, t: Translate): string {
  return value === null ? t('downloadInfo.na') : formatDateTime(value);
}

export function percentDone(downloaded: number, size: number | null): number {
  return size !== null && size > 0 ? (downloaded / size) * 100 : 0;
}

export interface StatusLine {
  icon: IconName;
  colour: string;
  // a catalogue key, or null for the status word itself
  labelKey: string | null;
}

const waiting: StatusLine = { icon: 'clock', colour: 'text-muted-foreground', labelKey: 'status.queued' };

const statusLines: Partial<Record<DownloadStatus, StatusLine>> = {
  completed: { icon: 'check-circle', colour: 'text-primary-500', labelKey: 'status.completed' },
  downloading: { icon: 'download', colour: 'text-primary-500', labelKey: 'status.downloading' },
  paused: { icon: 'pause', colour: 'text-amber-500', labelKey: 'status.paused' },
  failed: { icon: 'x-circle', colour: 'text-red-500', labelKey: 'status.failed' },
  queued: waiting,
  pending: waiting,
};

export function statusLine(status: DownloadStatus): StatusLine {
  return statusLines[status] ?? { icon: 'clock', colour: 'text-muted-foreground', labelKey: null };
}

// The statuses under which the download's own limit can still matter.
export const limitStatuses: readonly DownloadStatus[] = ['downloading', 'paused', 'queued', 'pending'];
