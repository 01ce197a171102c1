import { useBackgroundMenu } from '@/features/downloads/background-menu';
import { DownloadList } from '@/features/downloads/download-list';
import { EmptyState } from '@/features/downloads/empty-state';
import { FilterBar } from '@/features/downloads/filter-bar';
import { SelectionToolbar } from '@/features/downloads/selection-toolbar';
import { useShownIds } from '@/features/downloads/shown-list';
import { useDownloadsStore } from '@/stores/downloads-store';

// The central view: the bars on top, then the shown downloads or, without any, the empty state.
export function MainArea() {
  const ids = useShownIds();
  const hasAnyDownloads = useDownloadsStore((state) => state.downloads.size > 0);
  const { onContextMenu, menu } = useBackgroundMenu();
  return (
    <div data-global-context-area className="flex h-full min-h-0 flex-col" onContextMenu={onContextMenu}>
      <FilterBar />
      <SelectionToolbar shownIds={ids} />
      <div className="min-h-0 flex-1">
        {ids.length > 0 ? <DownloadList ids={ids} /> : <EmptyState hasAnyDownloads={hasAnyDownloads} />}
      </div>
      {menu}
    </div>
  );
}
