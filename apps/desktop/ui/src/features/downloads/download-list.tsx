import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent } from 'react';
import { measureElement, useVirtualizer, type Virtualizer } from '@tanstack/react-virtual';
import { useTranslation } from 'react-i18next';
import { removeOneDownload } from '@/actions/remove-download';
import { DeleteDialog } from '@/features/downloads/delete-dialog';
import { DownloadItem } from '@/features/downloads/download-item';
import { dropRows } from '@/features/downloads/drop-rows';
import { rowsToDraw } from '@/features/downloads/list-geometry';
import { handleListKey } from '@/features/downloads/list-keyboard';
import { fromInside, RowList, type RowListContext } from '@/features/downloads/row-context';
import { createRubberBand, type BandRect } from '@/features/downloads/rubber-band';
import { createRowSizeEstimates } from '@/features/downloads/row-size-estimates';
import { showsProgress } from '@/features/downloads/status-table';
import { trackRowDrag } from '@/lib/row-drag';
import { rememberTexts } from '@/lib/remembered-texts';
import { shownFileName } from '@/lib/stream-names';
import { selectRecord } from '@/stores/downloads-selectors';
import { useDownloadsStore } from '@/stores/downloads-store';

export const rowEstimate = 84;
export const rowGap = 6;
export const rowOverscan = 5;
const listPadding = 8;

function PendingDeletion({ id, onDone }: { id: string; onDone(): void }) {
  const download = useDownloadsStore((state) => state.downloads.get(id));
  const [open, setOpen] = useState(true);
  if (!download) return null;
  return (
    <DeleteDialog
      open={open}
      onOpenChange={(next) => {
        setOpen(next);
        if (!next) onDone();
      }}
      download={download}
      onConfirm={(deleteFile) => {
        onDone();
        void removeOneDownload(id, deleteFile);
      }}
    />
  );
}

// The shown downloads as a virtual list: only the rows near the visible part exist, each measured once drawn.
export function DownloadList({ ids }: { ids: readonly string[] }) {
  const { t } = useTranslation();
  const rowT = useMemo(() => rememberTexts(t), [t]);
  const scroller = useRef<HTMLDivElement>(null);
  const focusedId = useDownloadsStore((state) => state.focusedId);
  const [pendingDeletion, setPendingDeletion] = useState<string | null>(null);
  const [bandRect, setBandRect] = useState<BandRect | null>(null);

  // A new key function makes the virtualizer lay out every row again: it changes only with the shown ids.
  const getItemKey = useCallback((position: number) => ids[position] ?? position, [ids]);
  const [sizes] = useState(() => createRowSizeEstimates(rowEstimate));
  // Rows drawn whose resize observer has not reported yet.
  const [unreported] = useState(() => new WeakSet<Element>());
  const withProgress = (position: number) => {
    const status = useDownloadsStore.getState().downloads.get(ids[position] ?? '')?.status;
    return status !== undefined && showsProgress(status);
  };
  // The virtualizer itself, for the range of rows to draw, which needs its offsets.
  const [drawn] = useState<{ list?: Virtualizer<HTMLDivElement, Element> }>(() => ({}));
  const virtualizer = useVirtualizer({
    count: ids.length,
    getScrollElement: () => scroller.current,
    estimateSize: (position) => sizes.estimate(withProgress(position)),
    // A row is drawn collapsed, at the height of every collapsed row of its shape: once that height is known, a
    // new row is not measured as it is drawn (reading its height would lay the page out inside the scroll
    // handler). Its resize observer reports its size after the frame's own layout, the first report still of
    // the collapsed row, which keeps the shape's height current (the font may arrive after the first rows).
    measureElement: (node, entry, instance) => {
      const shape = withProgress(instance.indexFromElement(node));
      if (!entry) {
        unreported.add(node);
        const known = sizes.known(shape);
        if (known !== undefined) return known;
      }
      const size = Math.round(measureElement(node, entry, instance));
      if (!entry || unreported.delete(node)) sizes.learn(shape, size);
      return size;
    },
    overscan: rowOverscan,
    rangeExtractor: (range) => {
      const list = drawn.list;
      const viewStart = list?.scrollOffset ?? 0;
      return rowsToDraw(range, list?.measurementsCache ?? [], viewStart, viewStart + (list?.scrollRect?.height ?? 0));
    },
    gap: rowGap,
    paddingStart: listPadding,
    paddingEnd: listPadding,
    getItemKey,
  });

  drawn.list = virtualizer;
  const latest = useRef({ ids, virtualizer });
  useEffect(() => {
    latest.current = { ids, virtualizer };
  });

  const [band] = useState(() =>
    createRubberBand({
      scroller: () => scroller.current,
      ids: () => latest.current.ids,
      starts: () => latest.current.virtualizer.measurementsCache.map((item) => item.start),
      contentHeight: () => latest.current.virtualizer.getTotalSize(),
      showRect: setBandRect,
    }),
  );
  useEffect(() => () => band.stop(), [band]);

  const focusedAt = focusedId === null ? -1 : ids.indexOf(focusedId);
  useEffect(() => {
    if (focusedAt >= 0) latest.current.virtualizer.scrollToIndex(focusedAt, { align: 'auto' });
  }, [focusedAt]);

  const rowList = useMemo<RowListContext>(
    () => ({
      shownIds: () => latest.current.ids,
      onRowPointerDown(event: PointerEvent<HTMLElement>, id: string) {
        if (
          event.button !== 0 ||
          (event.target instanceof Element && event.target.closest('button, input, a, [role="checkbox"]'))
        )
          return;
        trackRowDrag(event, {
          ids: () => {
            const selected = useDownloadsStore.getState().selectedIds;
            return selected.has(id) ? [...selected] : [id];
          },
          label: (dragged) =>
            dragged.length === 1
              ? shownFileName(selectRecord(useDownloadsStore.getState(), id) ?? { url: '', filename: '', status: '' })
              : t('toolbar.selected', { n: dragged.length }),
          onDrop: dropRows,
          source: event.currentTarget,
        });
      },
    }),
    [t],
  );

  return (
    <RowList.Provider value={rowList}>
      <div
        ref={scroller}
        role="list"
        aria-label={t('downloads.listLabel')}
        tabIndex={0}
        data-download-list
        className="relative h-full overflow-auto px-2 outline-none select-none"
        onKeyDown={(event) => {
          if (!fromInside(event)) return;
          const { removeId } = handleListKey(event, ids);
          if (removeId) setPendingDeletion(removeId);
        }}
        onPointerDown={(event) => fromInside(event) && band.onPointerDown(event)}
        onPointerMove={band.onPointerMove}
        onPointerUp={band.onPointerUp}
        onPointerCancel={band.onPointerCancel}
      >
        <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
          {virtualizer.getVirtualItems().map((item) => {
            const id = ids[item.index];
            if (id === undefined) return null;
            return (
              <div
                key={item.key}
                role="listitem"
                data-index={item.index}
                ref={virtualizer.measureElement}
                className="absolute start-0 w-full"
                style={{ top: item.start }}
              >
                <DownloadItem id={id} isFocused={id === focusedId} t={rowT} />
              </div>
            );
          })}
        </div>
        {bandRect ? (
          <div
            data-rubber-band
            className="pointer-events-none absolute z-10 rounded-sm border border-primary bg-primary/10"
            style={{ left: bandRect.left, top: bandRect.top, width: bandRect.width, height: bandRect.height }}
          />
        ) : null}
        {pendingDeletion ? (
          <PendingDeletion key={pendingDeletion} id={pendingDeletion} onDone={() => setPendingDeletion(null)} />
        ) : null}
      </div>
    </RowList.Provider>
  );
}
