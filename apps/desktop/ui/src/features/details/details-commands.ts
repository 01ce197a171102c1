import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { host } from '@/lib/host/host';
import { backendErrorText } from '@/lib/backend-error-text';
import { errorText, log } from '@/lib/log';
import type { DownloadRecord } from '@/stores/download-record';
import { useDownloadsStore } from '@/stores/downloads-store';

// Sets the download's own limit from the slider's KB/s (0: none, so its queue's limit applies). The store takes
// the new limit at once; a refusal puts the old one back and says so. Resolves with whether the limit holds.
export async function commitOwnSpeedLimit(download: DownloadRecord, kilobytes: number): Promise<boolean> {
  const limit = kilobytes === 0 ? null : kilobytes * 1024;
  const previous = download.speed_limit;
  useDownloadsStore.getState().updateDownload(download.id, { speed_limit: limit });
  try {
    await host().invoke('update_download', { id: download.id, updates: { speed_limit: limit } });
    return true;
  } catch (error) {
    log.error('Failed to update speed limit:', errorText(error));
    useDownloadsStore.getState().updateDownload(download.id, { speed_limit: previous });
    toast.error(i18n.t('toasts.speedLimitFailed'));
    return false;
  }
}

// Saves a new folder for the download, sent as typed: a finished file is moved there, an unfinished download
// only records it. Resolves with whether the folder was taken; on a refusal the store keeps the old one and the
// back end's text is shown.
export async function saveDownloadFolder(download: DownloadRecord, folder: string): Promise<boolean> {
  if (folder === download.destination) return true;
  try {
    if (download.status === 'completed') {
      await host().invoke('move_download_file', { id: download.id, new_destination: folder });
      toast.success(i18n.t('toasts.fileMoved'));
    } else {
      await host().invoke('update_download', { id: download.id, updates: { destination: folder } });
      toast.success(i18n.t('toasts.destinationUpdated'));
    }
    useDownloadsStore.getState().updateDownload(download.id, { destination: folder });
    return true;
  } catch (error) {
    log.error('Failed to update destination:', errorText(error));
    toast.error(i18n.t('toasts.updateDestinationFailed', { error: backendErrorText(i18n.t, errorText(error)) }));
    return false;
  }
}

// The host's folder picker, starting in `from`; null when cancelled or when the picker failed.
export async function pickFolder(from: string): Promise<string | null> {
  try {
    const [chosen] = await host().operation('dialog.open', {
      title: i18n.t('downloadInfo.selectFolder'),
      default_path: from,
      directory: true,
      multiple: false,
    });
    return chosen ?? null;
  } catch (error) {
    log.error('Failed to open folder dialog:', errorText(error));
    return null;
  }
}
