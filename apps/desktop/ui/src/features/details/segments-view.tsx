import { useTranslation } from 'react-i18next';
import { Icon } from '@/components/ui/icon';
import type { Segment } from '@/lib/contract/records';
import { segmentShapes } from '@/lib/segment-geometry';
import { formatBytes } from '@/utils/format';

// Every segment as an equal cell of one bar, and as a list with its bytes.
export function SegmentsView({ segments, size }: { segments: readonly Segment[]; size: number | null }) {
  const { t } = useTranslation();
  const shapes = segmentShapes(segments, size);
  const sizeText = (segment: Segment, position: number) => {
    const shape = shapes[position];
    if (!shape) return '';
    return shape.openEnded
      ? t('downloadItem.streaming', { size: formatBytes(segment.downloaded) })
      : formatBytes(shape.length);
  };
  return (
    <div className="grid gap-2">
      <div className="flex items-center gap-2 text-sm text-muted-foreground">
        <Icon name="collection" className="size-4" />
        {t('downloadInfo.segmentsCount', { n: segments.length })}
      </div>
      <div data-testid="details-segment-bar" className="flex h-3 gap-0.5 overflow-hidden rounded-sm bg-muted">
        {segments.map((segment, position) => (
          <div
            key={position}
            className="h-full flex-1"
            title={t('downloadInfo.segmentBarTitle', {
              n: position + 1,
              downloaded: formatBytes(segment.downloaded),
              size: sizeText(segment, position),
            })}
          >
            <div
              className="h-full bg-primary/40 transition-[width]"
              style={{ width: `${shapes[position]?.percent ?? 0}%` }}
            />
          </div>
        ))}
      </div>
      <div className="h-24 overflow-y-auto">
        <ul className="grid gap-1">
          {segments.map((segment, position) => (
            <li
              key={position}
              className="flex items-center justify-between gap-2 rounded-sm bg-muted/50 px-2 py-1 text-sm"
            >
              <span className="font-medium">{t('downloadInfo.segmentN', { n: position + 1 })}</span>
              <span dir="ltr" className="text-muted-foreground">
                {shapes[position]?.openEnded
                  ? `${formatBytes(segment.downloaded)} ${t('downloadInfo.streamingShort')}`
                  : `${formatBytes(segment.downloaded)} / ${formatBytes(shapes[position]?.length ?? 0)}`}
              </span>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
