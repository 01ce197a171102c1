import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { moveToQueue } from '@/actions/move-downloads';
import { runOnSelection } from '@/actions/selection-actions';
import { Button } from '@/components/ui/button';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from '@/components/ui/dropdown-menu';
import { Icon } from '@/components/ui/icon';
import type { IconName } from '@/components/ui/icon-table';
import type { DownloadStatus } from '@/lib/contract/records';
import { queueDisplayName } from '@/lib/queue-display-name';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';
import { useUiStore } from '@/stores/ui-store';
import { cn } from '@/utils/class-names';

function ToolButton({
  icon,
  label,
  onClick,
  className,
}: {
  icon: IconName;
  label: string;
  onClick(): void;
  className?: string;
}) {
  return (
    <Button variant="ghost" size="sm" className={cn('gap-1.5', className)} aria-label={label} onClick={onClick}>
      <Icon name={icon} className="size-4" />
      <span className="hidden sm:inline">{label}</span>
    </Button>
  );
}

const separator = <span role="separator" aria-orientation="vertical" className="mx-1 h-5 w-px bg-border" />;

// Acts on every selected download at once; shown while something is selected.
export function SelectionToolbar({ shownIds }: { shownIds: readonly string[] }) {
  const { t } = useTranslation();
  const statuses = useDownloadsStore(
    useShallow((state) =>
      [
        ...new Set(
          [...state.selectedIds].map((id) => state.downloads.get(id)?.status).filter((status) => status !== undefined),
        ),
      ].sort(),
    ),
  );
  const count = useDownloadsStore((state) => state.selectedIds.size);
  const queues = useQueuesStore((state) => state.queues);
  if (count === 0) return null;
  const has = (...wanted: DownloadStatus[]) => wanted.some((status) => statuses.includes(status));
  const resume = has('paused', 'failed');
  const pause = has('downloading', 'pending', 'queued');
  const stop = has('downloading', 'paused');
  const retry = has('failed');
  const selectedIds = () => [...useDownloadsStore.getState().selectedIds];

  return (
    <div
      data-selection-toolbar
      className="animate-[fade-in_0.2s] flex items-center gap-1 border-b bg-primary/5 px-4 py-1.5 sm:px-6"
    >
      <Icon name="check-circle" className="size-4 text-primary" />
      <span className="text-sm font-medium">{t('toolbar.selected', { n: count })}</span>
      {resume || pause || stop || retry ? separator : null}
      {resume ? (
        <ToolButton icon="play" label={t('common.resume')} onClick={() => void runOnSelection('resume')} />
      ) : null}
      {pause ? (
        <ToolButton
          icon="pause"
          label={t('common.pause')}
          className="text-amber-500"
          onClick={() => void runOnSelection('pause')}
        />
      ) : null}
      {stop ? <ToolButton icon="stop" label={t('common.stop')} onClick={() => void runOnSelection('stop')} /> : null}
      {retry ? (
        <ToolButton icon="refresh" label={t('common.retry')} onClick={() => void runOnSelection('resume')} />
      ) : null}
      {separator}
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button variant="ghost" size="sm" className="gap-1.5" aria-label={t('toolbar.moveToQueue')}>
            <Icon name="view-list" className="size-4" />
            <span className="hidden sm:inline">{t('toolbar.moveToQueue')}</span>
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="start">
          {[...queues.values()].map((queue) => (
            <DropdownMenuItem key={queue.id} onSelect={() => void moveToQueue(selectedIds(), queue.id)}>
              <span className="size-3 rounded-full" style={{ backgroundColor: queue.color }} />
              {queueDisplayName(queue, t)}
            </DropdownMenuItem>
          ))}
        </DropdownMenuContent>
      </DropdownMenu>
      {separator}
      <ToolButton
        icon="trash"
        label={t('common.remove')}
        className="text-destructive"
        onClick={() => useUiStore.getState().setShowBulkDeleteDialog(true)}
      />
      <div className="flex-1" />
      <ToolButton
        icon="check-circle"
        label={t('toolbar.selectAll')}
        onClick={() => useDownloadsStore.getState().setSelected(shownIds)}
      />
      <ToolButton icon="x" label={t('common.clear')} onClick={() => useDownloadsStore.getState().clearSelection()} />
    </div>
  );
}
