import { useTranslation } from 'react-i18next';
import { Icon } from '@/components/ui/icon';
import { Progress } from '@/components/ui/progress';
import { measuredSpeedText, percentDone } from '@/features/details/detail-texts';
import { useMeasuredSpeed } from '@/features/details/use-measured-speed';
import type { DownloadRecord } from '@/stores/download-record';
import { formatBytes, formatDuration } from '@/utils/format';

// The card of a running download: progress, and the speed the dialog measures itself.
export function LiveStats({ download }: { download: DownloadRecord }) {
  const { t } = useTranslation();
  const { bytesPerSecond, remaining } = useMeasuredSpeed(download);
  const percent = percentDone(download.downloaded, download.size);
  return (
    <div className="grid gap-3 rounded-lg border p-4">
      <div className="flex items-center gap-2 text-sm font-medium">
        <Icon name="lightning-bolt" className="size-4 animate-pulse text-primary-500" />
        {t('downloadInfo.liveStats')}
      </div>
      <Progress value={percent} className="h-2" />
      <div className="flex justify-between gap-2 text-xs text-muted-foreground">
        <span dir="ltr">
          {formatBytes(download.downloaded)} /{' '}
          {download.size === null ? t('downloadItem.unknown') : formatBytes(download.size)}
        </span>
        <span dir="ltr">{Math.round(percent)}%</span>
      </div>
      <div className="grid grid-cols-2 gap-4 text-sm">
        <div className="grid gap-1">
          <span className="flex items-center gap-1 text-xs text-muted-foreground">
            <Icon name="adjustments" className="size-3.5" />
            {t('downloadInfo.speed')}
          </span>
          <span data-testid="details-speed" dir="ltr" className="font-medium text-primary-500">
            {measuredSpeedText(bytesPerSecond)}
          </span>
        </div>
        <div className="grid gap-1">
          <span className="flex items-center gap-1 text-xs text-muted-foreground">
            <Icon name="clock" className="size-3.5" />
            {t('downloadInfo.timeRemaining')}
          </span>
          <span data-testid="details-remaining" className="font-medium">
            {remaining === null ? t('downloadInfo.calculating') : formatDuration(Math.round(remaining))}
          </span>
        </div>
      </div>
    </div>
  );
}
