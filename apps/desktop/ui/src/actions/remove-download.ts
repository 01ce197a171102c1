import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useDownloadsStore } from '@/stores/downloads-store';

// The removal one download's delete dialog confirms: gone from the list at once, then from the back end.
export async function removeOneDownload(id: string, deleteFile: boolean): Promise<void> {
  useDownloadsStore.getState().removeDownload(id);
  if (!host().inside) {
    toast.success(i18n.t('toasts.downloadRemoved'));
    return;
  }
  try {
    await host().invoke('delete_download', { id, delete_file: deleteFile });
    toast.success(i18n.t(deleteFile ? 'toasts.downloadRemovedWithFile' : 'toasts.downloadRemoved'));
  } catch (error) {
    log.error('Failed to delete download:', errorText(error));
    toast.error(i18n.t('toasts.removeFailed'));
  }
}
