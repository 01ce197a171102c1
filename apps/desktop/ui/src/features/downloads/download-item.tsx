import { memo, useEffect, useState, type MouseEvent } from 'react';
import type { TFunction } from 'i18next';
import {
  cancelDownload,
  copyDownloadUrl,
  openDownloadFile,
  openDownloadFolder,
  pauseDownload,
  resumeDownload,
  retryDownload,
} from '@/actions/download-actions';
import { removeOneDownload } from '@/actions/remove-download';
import { categoryBadgeIcon } from '@/components/category-icons';
import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/checkbox';
import { FileName } from '@/components/ui/file-name';
import { Icon } from '@/components/ui/icon';
import { Tooltip } from '@/components/ui/tooltip';
import { DeleteDialog } from '@/features/downloads/delete-dialog';
import { fromInside, useRowList } from '@/features/downloads/row-context';
import type { RowMenuProps } from '@/features/downloads/row-menu';
import { RowMenuButton, useRowContextMenu } from '@/features/downloads/row-menu-triggers';
import { RowPanel } from '@/features/downloads/row-panel';
import { InfoLine, RowProgress, StatusBadge, StatusIcon } from '@/features/downloads/row-parts';
import { showsProgress, statusLooks, type RowAction } from '@/features/downloads/status-table';
import { useFoldingPanel } from '@/features/downloads/use-folding-panel';
import { categoryDisplayName } from '@/lib/categories/category';
import { checkDownloadFile } from '@/lib/file-presence';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { shownFileName } from '@/lib/stream-names';
import { useCategoriesStore } from '@/stores/categories-store';
import type { DownloadRecord } from '@/stores/download-record';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';
import { useUiStore } from '@/stores/ui-store';
import { useLiveDownload, useLiveTotals } from '@/stores/use-live-download';
import { cn } from '@/utils/class-names';
import { formatSpeed } from '@/utils/format';

const rowActions: Record<RowAction, (download: DownloadRecord) => Promise<void>> = {
  pause: pauseDownload,
  resume: resumeDownload,
  retry: retryDownload,
  cancel: cancelDownload,
  openFile: openDownloadFile,
  openFolder: openDownloadFolder,
};

const stop = (event: MouseEvent) => event.stopPropagation();

// For a completed download inside the program: whether its file is still on disk (null until known). Asked when
// the row appears and whenever its status, name or folder changes (a remux renames a stream's file as it
// completes; a move changes the folder); a failed check counts as present.
function useFilePresent(download: DownloadRecord): boolean | null {
  const [present, setPresent] = useState<boolean | null>(null);
  const { id, status, destination, filename } = download;
  useEffect(() => {
    if (status !== 'completed' || !host().inside) return;
    let current = true;
    checkDownloadFile({ id, destination, filename })
      .then((exists) => current && setPresent(exists))
      .catch((error: unknown) => {
        log.error('Failed to check file existence:', errorText(error));
        if (current) setPresent(true);
      });
    return () => {
      current = false;
    };
  }, [id, status, destination, filename]);
  return status === 'completed' ? present : null;
}

// The file check's answer re-renders the chips alone: a screenful of completed rows drawn in one frame would
// otherwise each be drawn a second time a moment later.
function Chips({ download, t }: { download: DownloadRecord; t: TFunction }) {
  const moved = useFilePresent(download) === false;
  const category = useCategoriesStore((state) =>
    download.category_id ? state.categories.get(download.category_id) : undefined,
  );
  return (
    <>
      {moved ? (
        <span className="rounded-sm bg-orange-500/10 px-1.5 py-0.5 text-[10px] text-orange-500">
          {t('downloadItem.moved')}
        </span>
      ) : null}
      {download.speed_limit ? (
        <span data-speed-chip className="flex items-center gap-1 rounded-sm bg-muted px-1.5 py-0.5 text-[10px]">
          <Icon name="adjustments" className="size-3" />
          {formatSpeed(download.speed_limit)}
        </span>
      ) : null}
      {category ? (
        <span
          data-category-chip
          className="flex items-center gap-1 rounded-sm px-1.5 py-0.5 text-[10px]"
          style={{ color: category.color }}
        >
          <Icon name={categoryBadgeIcon(category.icon, category.name)} className="size-3" />
          {categoryDisplayName(category, t)}
        </span>
      ) : null}
    </>
  );
}

// `t` comes from the list, which holds one for all its rows: a row of its own would ask for a copy of the
// i18next instance each time it is drawn, and scrolling draws a screenful of rows a frame. It changes with the
// language, which draws every row again.
export const DownloadItem = memo(function DownloadItem({
  id,
  isFocused = false,
  t,
}: {
  id: string;
  isFocused?: boolean;
  t: TFunction;
}) {
  const download = useLiveTotals(id);
  return download ? <Row download={download} isFocused={isFocused} t={t} /> : null;
});

// The unfolded panel draws the segments, so it alone follows their progress.
function LiveRowPanel({ id }: { id: string }) {
  const download = useLiveDownload(id);
  return download ? <RowPanel download={download} /> : null;
}

function Row({ download, isFocused, t }: { download: DownloadRecord; isFocused: boolean; t: TFunction }) {
  const { id, status } = download;
  const list = useRowList();
  const selected = useDownloadsStore((state) => state.selectedIds.has(id));
  const selectionMode = useDownloadsStore((state) => state.selectedIds.size > 0);
  const queueColor = useQueuesStore((state) => state.queues.get(download.queue_id)?.color);
  const [expanded, setExpanded] = useState(false);
  const [panelMounted, panel] = useFoldingPanel(expanded);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const look = statusLooks[status];

  const toggleSelected = (extend = false) => useDownloadsStore.getState().toggleSelected(id, extend, list.shownIds());
  const onAction: RowMenuProps['onAction'] = (action) => {
    if (action === 'copyUrl') void copyDownloadUrl(download);
    else if (action === 'toggleSelected') toggleSelected();
    else if (action === 'remove') setDeleteOpen(true);
    else if (action === 'showDetails') useUiStore.getState().openDownloadDetails(id);
    else void rowActions[action](download);
  };
  const onHeaderClick = (event: MouseEvent) => {
    if (!fromInside(event)) return;
    if (selectionMode || event.shiftKey) toggleSelected(event.shiftKey);
    else setExpanded((open) => !open);
  };
  const menuProps = { download, selected, onAction };
  const { onContextMenu, onFocus: prepareContextMenu, contextMenu } = useRowContextMenu(menuProps);

  return (
    <div
      data-download-item={id}
      data-status={status}
      data-selected={selected || undefined}
      data-focused={isFocused || undefined}
      className={cn(
        'cursor-grab rounded-lg border bg-card text-card-foreground data-[dragging]:opacity-50',
        selected && 'border-primary bg-primary/5',
        isFocused && 'ring-2 ring-ring ring-inset',
      )}
      onClick={(event) => fromInside(event) && useDownloadsStore.getState().setFocusedId(id)}
      onPointerDown={(event) => fromInside(event) && list.onRowPointerDown(event, id)}
      onContextMenu={onContextMenu}
      onFocus={prepareContextMenu}
    >
      <div className="flex items-center gap-3 p-3" onClick={onHeaderClick}>
        <Button
          variant="ghost"
          size="icon"
          className="size-6 shrink-0"
          aria-expanded={expanded}
          aria-label={expanded ? t('downloadItem.collapse') : t('downloadItem.expand')}
          onClick={(event) => {
            stop(event);
            setExpanded((open) => !open);
          }}
        >
          {/* Only the folded chevron points along the text; the unfolded one points down in both directions. */}
          {expanded ? (
            <Icon name="chevron-down" className="size-4" />
          ) : (
            <Icon name="chevron-right" className="size-4 rtl:rotate-180" />
          )}
        </Button>
        {selectionMode ? (
          <Checkbox
            checked={selected}
            aria-label={t('downloadItem.selectRow', { filename: shownFileName(download) })}
            onClick={stop}
            onCheckedChange={() => toggleSelected()}
          />
        ) : null}
        {queueColor ? <span className="w-1 self-stretch rounded-full" style={{ backgroundColor: queueColor }} /> : null}
        <StatusIcon status={status} />
        <div className="flex min-w-0 flex-1 flex-col gap-1.5">
          <div className="flex min-w-0 items-center gap-2">
            <FileName name={shownFileName(download)} className="truncate text-sm font-medium" data-filename />
            <StatusBadge status={status} t={t} />
            <Chips download={download} t={t} />
          </div>
          {showsProgress(status) ? <RowProgress download={download} /> : null}
          <InfoLine download={download} t={t} />
        </div>
        {look.button ? (
          <Tooltip label={t(look.button.labelKey)}>
            <Button
              variant="ghost"
              size="icon"
              className="size-8 shrink-0"
              data-row-action={look.button.action}
              aria-label={t(look.button.labelKey)}
              onClick={(event) => {
                stop(event);
                onAction(look.button?.action ?? 'resume');
              }}
            >
              <Icon name={look.button.icon} className="size-4" />
            </Button>
          </Tooltip>
        ) : null}
        <RowMenuButton label={t('downloadItem.actions')} {...menuProps} />
      </div>
      {panelMounted ? (
        <div ref={panel} className="overflow-hidden">
          <LiveRowPanel id={id} />
        </div>
      ) : null}
      {deleteOpen ? (
        <DeleteDialog
          open={deleteOpen}
          onOpenChange={setDeleteOpen}
          download={download}
          onConfirm={(deleteFile) => void removeOneDownload(id, deleteFile)}
        />
      ) : null}
      {contextMenu}
    </div>
  );
}
