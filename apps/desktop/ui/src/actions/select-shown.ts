import { selectVisibleDownloads } from '@/stores/downloads-selectors';
import { useCategoriesStore } from '@/stores/categories-store';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';

// Selects exactly the rows the list shows: status filter and search, narrowed to the sidebar's queue and category.
export function selectShownDownloads(): void {
  const downloads = useDownloadsStore.getState();
  const shown = selectVisibleDownloads(downloads, {
    queueId: useQueuesStore.getState().selectedQueueId,
    categoryId: useCategoriesStore.getState().selectedCategoryId,
  });
  downloads.selectAll(shown.map((record) => record.id));
}
