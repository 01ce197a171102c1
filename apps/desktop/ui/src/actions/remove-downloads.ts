import { i18n } from '@/i18n/i18n';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { toast } from '@/lib/toast';
import { useDownloadsStore } from '@/stores/downloads-store';

export interface RemovalResult {
  removed: number;
  filesDeleted: number;
}

// Removes downloads one after the other, in the order given: each leaves the list at once, then the back end
// deletes it, and its file only when its id is in `deleteFileIds`. A failed deletion is logged and not counted;
// the record stays out of the list all the same.
export async function removeDownloads(ids: readonly string[], deleteFileIds: ReadonlySet<string>): Promise<RemovalResult> {
  const result: RemovalResult = { removed: 0, filesDeleted: 0 };
  for (const id of ids) {
    if (!useDownloadsStore.getState().downloads.has(id)) continue;
    useDownloadsStore.getState().removeDownload(id);
    if (!host().inside) {
      result.removed += 1;
      continue;
    }
    const deleteFile = deleteFileIds.has(id);
    try {
      await host().invoke('delete_download', { id, delete_file: deleteFile });
      result.removed += 1;
      if (deleteFile) result.filesDeleted += 1;
    } catch (error) {
      log.error(`Failed to delete download ${id}:`, errorText(error));
    }
  }
  return result;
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
