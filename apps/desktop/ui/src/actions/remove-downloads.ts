import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { bulkCommandLimit, runBounded } from '@/lib/bounded-run';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useDownloadsStore } from '@/stores/downloads-store';

export interface RemovalResult {
  removed: number;
  filesDeleted: number;
}

// Removes downloads: all leave the list at once, then the back end deletes them, a few at a time, each with its
// file only when its id is in `deleteFileIds`. Failed deletions are logged and not counted, and told in one
// toast with their number; the records stay out of the list all the same. A toast shows the work while it runs.
export async function removeDownloads(
  ids: readonly string[],
  deleteFileIds: ReadonlySet<string>,
): Promise<RemovalResult> {
  const known = ids.filter((id) => useDownloadsStore.getState().downloads.has(id));
  useDownloadsStore.getState().removeDownloads(known);
  if (!host().inside) return { removed: known.length, filesDeleted: 0 };
  const progress = known.length > 1 ? toast.loading(i18n.t('bulk.removing', { n: known.length })) : null;
  const failures = await runBounded(known, bulkCommandLimit, (id) =>
    host().invoke('delete_download', { id, delete_file: deleteFileIds.has(id) }),
  );
  if (progress !== null) toast.dismiss(progress);
  for (const { item, error } of failures) log.error(`Failed to delete download ${item}:`, errorText(error));
  if (failures.length > 0)
    toast.error(i18n.t('bulk.removeFailed', { n: failures.length }), { description: errorText(failures[0]?.error) });
  const failed = new Set(failures.map(({ item }) => item));
  const removed = known.filter((id) => !failed.has(id));
  return { removed: removed.length, filesDeleted: removed.filter((id) => deleteFileIds.has(id)).length };
}

// The bulk removal the bulk-delete dialog confirms: the selection, in selection order, then cleared.
export async function removeSelectedDownloads(deleteFileIds: ReadonlySet<string>): Promise<RemovalResult> {
  const ids = [...useDownloadsStore.getState().selectedIds];
  const result = await removeDownloads(ids, deleteFileIds);
  useDownloadsStore.getState().clearSelection();
  if (result.filesDeleted > 0) {
    toast.success(i18n.t('toasts.bulkRemovedWithFiles', { n: result.removed, files: result.filesDeleted }));
  } else {
    toast.success(i18n.t('toasts.bulkRemoved', { n: result.removed }));
  }
  return result;
}
