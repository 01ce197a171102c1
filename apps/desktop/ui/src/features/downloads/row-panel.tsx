import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { setDownloadSpeedLimit } from '@/actions/download-actions';
import { Button } from '@/components/ui/button';
import { FailureNote } from '@/components/failure-note';
import { Icon } from '@/components/ui/icon';
import { NumberInput } from '@/components/ui/number-input';
import { Progress } from '@/components/ui/progress';
import { queueDisplayName } from '@/lib/queue-display-name';
import { segmentShapes } from '@/lib/segment-geometry';
import { parseSpeedLimitKb, speedLimitText } from '@/features/downloads/speed-limit';
import type { DownloadRecord } from '@/stores/download-record';
import { useQueuesStore } from '@/stores/queues-store';
import { formatBytes, formatDateTime, kilobyteRateUnit } from '@/utils/format';

function Segments({ download }: { download: DownloadRecord }) {
  const { t } = useTranslation();
  const shapes = segmentShapes(download.segments, download.size);
  return (
    <div className="flex flex-col gap-2">
      <span className="text-xs font-medium">{t('downloadItem.segments')}</span>
      <div data-segment-bar className="relative h-3 overflow-hidden rounded-full bg-muted">
        {shapes.map((shape, position) => {
          const segment = download.segments[position];
          if (!segment) return null;
          const detail = shape.openEnded ? formatBytes(segment.downloaded) : `${Math.round(shape.percent)}%`;
          return (
            <div
              key={position}
              data-segment
              title={t('downloadItem.segmentTitle', { n: position + 1, detail })}
              className="absolute inset-y-0"
              style={{ insetInlineStart: `${shape.left}%`, width: `${shape.width}%` }}
            >
              {segment.complete || segment.downloaded > 0 ? (
                <div
                  className="h-full bg-primary-500 transition-[width] duration-300"
                  style={{ width: `${segment.complete ? 100 : shape.percent}%` }}
                />
              ) : null}
            </div>
          );
        })}
      </div>
      <div className="grid grid-cols-2 gap-x-4 gap-y-1 text-xs">
        {shapes.map((shape, position) => {
          const segment = download.segments[position];
          if (!segment) return null;
          let state: string;
          if (segment.complete) state = t('downloadItem.complete');
          else if (shape.openEnded) state = t('downloadItem.streaming', { size: formatBytes(segment.downloaded) });
          else state = `${formatBytes(segment.downloaded)}/${formatBytes(shape.length)}`;
          return (
            <div key={position} className="flex flex-col gap-1">
              <span>
                {t('downloadItem.segShort', { n: position + 1 })} <span dir="ltr">{state}</span>
              </span>
              <Progress value={shape.percent} className="h-1" />
            </div>
          );
        })}
      </div>
    </div>
  );
}

function SpeedLimitField({ download }: { download: DownloadRecord }) {
  const { t } = useTranslation();
  const [text, setText] = useState(() => speedLimitText(download.speed_limit));
  // The field follows the stored limit whenever that changes.
  const [shownLimit, setShownLimit] = useState(download.speed_limit);
  if (shownLimit !== download.speed_limit) {
    setShownLimit(download.speed_limit);
    setText(speedLimitText(download.speed_limit));
  }
  const apply = async (kilobytes: number | null) => {
    if (kilobytes === null) return;
    const held = await setDownloadSpeedLimit(download, kilobytes);
    if (!held) setText(speedLimitText(download.speed_limit));
  };
  const inputId = `speed-limit-${download.id}`;
  return (
    <div className="flex flex-wrap items-center gap-2">
      <label htmlFor={inputId} className="flex items-center gap-1 text-xs font-medium">
        <Icon name="adjustments" className="size-4" />
        {t('downloadItem.speedLimit')}
      </label>
      <NumberInput
        id={inputId}
        value={text}
        placeholder={t('downloadItem.unlimited')}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== 'Enter') return;
          event.preventDefault();
          void apply(parseSpeedLimitKb(text));
        }}
        className="h-8 w-28"
      />
      <span className="text-xs">{kilobyteRateUnit()}</span>
      <Button size="sm" onClick={() => void apply(parseSpeedLimitKb(text))}>
        {t('common.apply')}
      </Button>
      <Button size="sm" variant="ghost" onClick={() => void apply(0)}>
        <Icon name="lightning-bolt" className="size-4" />
        {t('downloadItem.unlimited')}
      </Button>
    </div>
  );
}

// The expanded part of a row: segments, the download's own speed limit, its queue and its creation time.
export function RowPanel({ download }: { download: DownloadRecord }) {
  const { t } = useTranslation();
  const queue = useQueuesStore((state) => state.queues.get(download.queue_id));
  return (
    <div data-row-panel className="flex flex-col gap-3 border-t p-3">
      {download.status === 'failed' && download.error ? <FailureNote error={download.error} /> : null}
      {download.segments.length > 0 ? <Segments download={download} /> : null}
      <SpeedLimitField download={download} />
      <div className="flex flex-wrap gap-6 text-xs text-muted-foreground">
        <span>
          {t('downloadItem.queueLabel')} {queue ? queueDisplayName(queue, t) : t('downloadItem.unknown')}
        </span>
        <span>
          {t('downloadItem.createdLabel')} {formatDateTime(download.created_at)}
        </span>
      </div>
    </div>
  );
}
