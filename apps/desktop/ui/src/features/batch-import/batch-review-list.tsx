import { memo, useEffect, useRef, type KeyboardEvent, type MouseEvent } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { useTranslation } from 'react-i18next';
import { Checkbox } from '@/components/ui/checkbox';
import { Icon } from '@/components/ui/icon';
import { isEligible, isHidden, isHtmlPage, rowName, type BatchItem } from '@/features/batch-import/batch-rows';
import { backendErrorText } from '@/lib/backend-error-text';
import {
  clickRowAt,
  pressSpaceInList,
  removeRowAt,
  toggleAllRows,
  useBatchSession,
} from '@/features/batch-import/batch-session';
import { useBatchImportStore } from '@/stores/batch-import-store';
import { cn } from '@/utils/class-names';
import { formatBytes } from '@/utils/format';
import { Tooltip } from '@/components/ui/tooltip';

const rowHeight = 52;

// Ctrl+A (or Cmd+A) and Space are the list's only keys; there is no moving the cursor by arrows.
function handleListKey(event: KeyboardEvent<HTMLDivElement>): void {
  if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'a') {
    event.preventDefault();
    event.stopPropagation();
    toggleAllRows();
  } else if (event.key === ' ') {
    event.preventDefault();
    pressSpaceInList();
  }
}

// The review rows, drawn only where they are scrolled to. Positions are those of all rows, hidden ones included.
export function BatchReviewList() {
  const { t } = useTranslation();
  const rows = useBatchSession((state) => state.rows);
  const cursor = useBatchSession((state) => state.cursor);
  const hideHtml = useBatchImportStore((state) => state.hideHtmlPages);
  const shown = hideHtml ? positionsShown(rows, hideHtml) : undefined;
  const count = shown ? shown.length : rows.length;
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scroller.current,
    estimateSize: () => rowHeight,
    overscan: 6,
  });
  // Review starts with the keyboard in the list, whether from "Review" or from an intake.
  useEffect(() => scroller.current?.focus(), []);
  return (
    <div
      id="batch-list"
      ref={scroller}
      tabIndex={0}
      role="list"
      aria-label={t('batchImport.title')}
      data-batch-list
      onKeyDown={handleListKey}
      className="min-h-0 flex-1 overflow-y-auto rounded-md border border-dark-200 select-none focus-visible:ring-2 focus-visible:ring-primary-300 focus-visible:outline-none dark:border-dark-700"
    >
      {count === 0 ? (
        <p className="p-6 text-center text-sm text-dark-500">{t('batchImport.noItems')}</p>
      ) : (
        <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
          {virtualizer.getVirtualItems().map((item) => {
            const position = shown ? (shown[item.index] ?? 0) : item.index;
            const row = rows[position];
            if (!row) return null;
            return (
              <div key={row.url} className="absolute inset-x-0" style={{ top: item.start, height: rowHeight }}>
                <BatchRow row={row} position={position} atCursor={cursor === position} hideHtml={hideHtml} />
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}

function positionsShown(rows: readonly BatchItem[], hideHtml: boolean): number[] {
  const positions: number[] = [];
  rows.forEach((row, position) => {
    if (!isHidden(row, hideHtml)) positions.push(position);
  });
  return positions;
}

const BatchRow = memo(function BatchRow(props: {
  row: BatchItem;
  position: number;
  atCursor: boolean;
  hideHtml: boolean;
}) {
  const { t } = useTranslation();
  const { row, position, atCursor, hideHtml } = props;
  const click = (event: MouseEvent) => clickRowAt(position, event.shiftKey);
  const note =
    row.error !== null
      ? backendErrorText(t, row.error)
      : !row.loading && isHtmlPage(row)
        ? t('batchImport.htmlPage')
        : null;
  const size = row.error === null ? row.info?.size : null;
  return (
    <div
      role="listitem"
      data-batch-row={position}
      data-checked={row.checked}
      onClick={click}
      className={cn(
        'flex h-full items-center gap-3 border-b border-dark-100 px-3 dark:border-dark-800',
        row.checked && row.error === null && 'bg-primary-50 dark:bg-primary-900/30',
        atCursor && 'ring-2 ring-primary-300 ring-inset',
      )}
    >
      <Checkbox
        tabIndex={-1}
        checked={row.checked}
        disabled={!isEligible(row, hideHtml)}
        aria-label={rowName(row)}
        onClick={(event) => {
          event.stopPropagation();
          click(event);
        }}
      />
      {row.loading ? (
        <span
          aria-hidden
          data-testid="batch-row-loading"
          className="size-4 shrink-0 animate-spin rounded-full border-2 border-primary/30 border-t-primary"
        />
      ) : null}
      <div className="flex min-w-0 flex-1 flex-col">
        {/* The name itself truncates, in its own direction: in a right-to-left window a long name keeps its
            beginning and loses its end. */}
        <bdi dir="ltr" className="truncate text-sm" title={row.url}>
          {rowName(row)}
        </bdi>
        {note === null ? null : (
          <span className={cn('truncate text-xs', row.error === null ? 'text-dark-500' : 'text-danger-600')}>
            {note}
          </span>
        )}
      </div>
      {typeof size === 'number' ? (
        <span className="shrink-0 text-xs text-dark-500" dir="ltr">
          {formatBytes(size)}
        </span>
      ) : null}
      <Tooltip label={t('common.remove')}>
        <button
          type="button"
          tabIndex={-1}
          aria-label={t('common.remove')}
          className="shrink-0 rounded p-1 text-dark-400 hover:bg-dark-100 hover:text-danger-600 dark:hover:bg-dark-750"
          onClick={(event) => {
            event.stopPropagation();
            removeRowAt(position);
          }}
        >
          <Icon name="trash" className="size-4" />
        </button>
      </Tooltip>
    </div>
  );
});
