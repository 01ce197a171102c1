import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import type { DownloadUpdates } from '@/lib/contract/records';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useDownloadsStore } from '@/stores/downloads-store';

type MovedField = 'queue_id' | 'category_id';

// Moves downloads into a queue or a category: the store first, then one `update_download` per id in the order
// given, each waited for. An id the back end refuses gets its previous value back. Resolves with the count of
// downloads that moved.
async function moveDownloads<F extends MovedField>(
  ids: readonly string[],
  field: F,
  value: NonNullable<DownloadUpdates[F]>,
  what: string,
): Promise<{ moved: number; failed: number }> {
  const previous = new Map<string, string | null>();
  for (const id of ids) {
    const record = useDownloadsStore.getState().downloads.get(id);
    if (record) previous.set(id, record[field]);
  }
  for (const id of previous.keys()) useDownloadsStore.getState().updateDownload(id, { [field]: value });
  if (!host().inside) return { moved: previous.size, failed: 0 };
  let moved = 0;
  let failed = 0;
  for (const [id, before] of previous) {
    try {
      await host().invoke('update_download', { id, updates: { [field]: value } });
      moved += 1;
    } catch (error) {
      failed += 1;
      log.error(`Failed to move download ${id} to the ${what}:`, errorText(error));
      useDownloadsStore.getState().updateDownload(id, { [field]: before });
    }
  }
  return { moved, failed };
}

// A row's own menu says "Moved to queue"; the selection says how many moved, one included.
export async function moveToQueue(
  ids: readonly string[],
  queueId: string,
  said: 'row' | 'count' = 'count',
): Promise<number> {
  const { moved, failed } = await moveDownloads(ids, 'queue_id', queueId, 'queue');
  if (failed > 0) toast.error(i18n.t('toasts.moveToQueueFailed', { n: failed }));
  if (said === 'row' && moved === 1) toast.success(i18n.t('toasts.movedToQueue'));
  else if (moved > 0) toast.success(i18n.t('toasts.movedToQueueN', { n: moved }));
  return moved;
}

export async function moveToCategory(
  ids: readonly string[],
  category: { id: string; displayName: string },
): Promise<number> {
  const { moved, failed } = await moveDownloads(ids, 'category_id', category.id, 'category');
  if (failed > 0) toast.error(i18n.t('toasts.moveToCategoryFailed'));
  if (moved > 0) toast.success(i18n.t('toasts.movedToCategoryN', { n: moved, category: category.displayName }));
  return moved;
}
