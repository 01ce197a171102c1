import { useEffect, useState } from 'react';
import { i18n } from '@/i18n/i18n';
import { useCategoriesStore } from '@/stores/categories-store';
import { selectVisibleDownloads } from '@/stores/downloads-selectors';
import { useDownloadsStore, type DownloadsState } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';

// Everything the shown list depends on.
export interface ShownInputs extends Pick<
  DownloadsState,
  'downloads' | 'live' | 'filter' | 'searchQuery' | 'sortBy' | 'sortOrder'
> {
  queueId: string | null;
  categoryId: string | null;
  // Names sort as the language orders them.
  language: string;
}

function currentInputs(): ShownInputs {
  const { downloads, live, filter, searchQuery, sortBy, sortOrder } = useDownloadsStore.getState();
  return {
    downloads,
    live,
    filter,
    searchQuery,
    sortBy,
    sortOrder,
    queueId: useQueuesStore.getState().selectedQueueId,
    categoryId: useCategoriesStore.getState().selectedCategoryId,
    language: i18n.language,
  };
}

const fields = [
  'downloads',
  'filter',
  'searchQuery',
  'sortBy',
  'sortOrder',
  'queueId',
  'categoryId',
  'language',
] as const;

// Progress moves a row only when the list is sorted by progress.
export function shownInputsDiffer(before: ShownInputs, after: ShownInputs): boolean {
  if (fields.some((field) => before[field] !== after[field])) return true;
  return after.sortBy === 'progress' && before.live !== after.live;
}

// The ids of the downloads on show, in list order: status, search and sort, then the sidebar's queue and category.
export function computeShownIds(inputs: ShownInputs): string[] {
  return selectVisibleDownloads(inputs, { queueId: inputs.queueId, categoryId: inputs.categoryId }).map(
    (record) => record.id,
  );
}

function sameIds(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((id, position) => id === b[position]);
}

export interface FrameScheduler {
  request(callback: () => void): number;
  cancel(handle: number): void;
}

const animationFrames: FrameScheduler = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};

// Follows the stores and reports a new shown list when one of its inputs changed, at most once per frame. A caller
// that already shows a list passes it as `shown`: when the stores moved on since, the fresh list follows in a frame.
export function watchShownIds(
  onChange: (ids: string[]) => void,
  frames: FrameScheduler = animationFrames,
  shown?: readonly string[],
): { ids(): string[]; stop(): void } {
  let inputs = currentInputs();
  let ids = computeShownIds(inputs);
  let pending: number | null = null;
  const recompute = () => {
    pending = null;
    const next = currentInputs();
    if (!shownInputsDiffer(inputs, next)) return;
    inputs = next;
    const nextIds = computeShownIds(next);
    if (sameIds(ids, nextIds)) return;
    ids = nextIds;
    onChange(ids);
  };
  if (shown && !sameIds(shown, ids)) {
    pending = frames.request(() => {
      onChange(ids);
      recompute();
    });
  }
  const onStoreChange = () => {
    if (pending !== null || !shownInputsDiffer(inputs, currentInputs())) return;
    // The first rows to show (the list the back end sends at start) are drawn in the change that brought them
    // rather than a frame later: an empty list has nothing on screen to keep steady.
    if (ids.length === 0) recompute();
    else pending = frames.request(recompute);
  };
  i18n.on('languageChanged', onStoreChange);
  const unsubscribe = [
    useDownloadsStore.subscribe(onStoreChange),
    useQueuesStore.subscribe(onStoreChange),
    useCategoriesStore.subscribe(onStoreChange),
    () => i18n.off('languageChanged', onStoreChange),
  ];
  return {
    ids: () => ids,
    stop: () => {
      unsubscribe.forEach((stop) => stop());
      if (pending !== null) frames.cancel(pending);
    },
  };
}

export function useShownIds(): string[] {
  const [ids, setIds] = useState(() => computeShownIds(currentInputs()));
  useEffect(() => {
    const watch = watchShownIds(setIds, animationFrames, ids);
    return () => watch.stop();
    // The watcher follows the stores from here on; the first list only tells it what is on show.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return ids;
}
