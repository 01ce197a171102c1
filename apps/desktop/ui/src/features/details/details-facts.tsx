import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '@/components/ui/icon';
import type { IconName } from '@/components/ui/icon-table';
import { dateText } from '@/features/details/detail-texts';
import { categoryDisplayName } from '@/lib/categories/category';
import { categoryForFileName } from '@/lib/categories/file-category';
import { queueDisplayName } from '@/lib/queue-display-name';
import { useCategoriesStore } from '@/stores/categories-store';
import type { DownloadRecord } from '@/stores/download-record';
import { useQueuesStore } from '@/stores/queues-store';
import { formatBytes } from '@/utils/format';

function Fact({ icon, label, children }: { icon: IconName; label: string; children: ReactNode }) {
  return (
    <div className="grid gap-1">
      <span className="flex items-center gap-1 text-xs text-muted-foreground">
        <Icon name={icon} className="size-3.5" />
        {label}
      </span>
      <span className="flex min-w-0 items-center gap-2 text-sm font-medium">{children}</span>
    </div>
  );
}

// Size, dates, queue and the category its file name falls in.
export function DetailsFacts({ download }: { download: DownloadRecord }) {
  const { t } = useTranslation();
  const queue = useQueuesStore((state) => state.queues.get(download.queue_id));
  const category = useCategoriesStore((state) => categoryForFileName(download.filename, state.categories.values()));
  return (
    <div className="grid grid-cols-2 gap-4">
      <Fact icon="server" label={t('downloadInfo.size')}>
        {download.size === null ? t('downloadItem.unknown') : formatBytes(download.size)}
      </Fact>
      <Fact icon="download" label={t('downloadInfo.downloaded')}>
        {formatBytes(download.downloaded)}
      </Fact>
      <Fact icon="calendar" label={t('downloadInfo.started')}>
        {dateText(download.created_at, t)}
      </Fact>
      <Fact icon="check-circle" label={t('status.completed')}>
        {dateText(download.completed_at, t)}
      </Fact>
      <Fact icon="view-list" label={t('newDownload.queue')}>
        {queue ? (
          <>
            <span aria-hidden className="size-2.5 shrink-0 rounded-full" style={{ backgroundColor: queue.color }} />
            <span className="truncate">{queueDisplayName(queue, t)}</span>
          </>
        ) : (
          t('downloadItem.unknown')
        )}
      </Fact>
      {category ? (
        <Fact icon="document" label={t('newDownload.category')}>
          {categoryDisplayName(category, t)}
        </Fact>
      ) : null}
    </div>
  );
}
