import { runStatusChange } from '@/actions/status-change';
import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { backendErrorText } from '@/lib/backend-error-text';
import { downloadFilePath } from '@/lib/file-presence';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import type { DownloadRecord } from '@/stores/download-record';
import { useDownloadsStore } from '@/stores/downloads-store';
import { formatCount } from '@/utils/format';

// The actions on one download. Those that change what the list shows change it first, then ask the back end;
// a refusal puts back what was there before (a cancel stays cancelled) and says so.

const t = (key: string, options?: Record<string, unknown>) => i18n.t(key, options);

export async function pauseDownload(download: DownloadRecord): Promise<void> {
  await runStatusChange([download], 'pause', 'each');
}

// Resume, Start and Start now alike.
export async function resumeDownload(download: DownloadRecord): Promise<void> {
  await runStatusChange([download], 'resume', 'each');
}

export async function cancelDownload(download: DownloadRecord): Promise<void> {
  await runStatusChange([download], 'cancel', 'each');
}

export async function retryDownload(download: DownloadRecord): Promise<void> {
  if (!host().inside) {
    useDownloadsStore.getState().updateStatus(download.id, 'pending', null);
    toast.info(t('toasts.queuedForRetry'));
    return;
  }
  try {
    await host().invoke('retry_download', { id: download.id });
    toast.success(t('toasts.downloadRestarted'));
  } catch (error) {
    log.error('Failed to retry download:', errorText(error));
    toast.error(t('toasts.restartFailed'));
  }
}

export async function openDownloadFile(download: DownloadRecord): Promise<void> {
  if (!host().inside || download.status !== 'completed') {
    toast.info(t('toasts.fileNotAvailable'));
    return;
  }
  try {
    await host().invoke('open_file', { path: downloadFilePath(download) });
  } catch (error) {
    log.error('Failed to open file:', errorText(error));
    toast.error(t('toasts.openFileFailed'), { description: backendErrorText(i18n.t, errorText(error)) });
  }
}

export async function openDownloadFolder(download: DownloadRecord): Promise<void> {
  if (!host().inside) {
    toast.info(t('toasts.openFolderDesktopOnly'));
    return;
  }
  try {
    await host().invoke('open_folder', { path: download.destination });
  } catch (error) {
    log.error('Failed to open folder:', errorText(error));
    toast.error(t('toasts.openFolderFailed'), { description: backendErrorText(i18n.t, errorText(error)) });
  }
}

// Opens the folder that holds the finished file with the file selected.
export async function showDownloadInFolder(download: DownloadRecord): Promise<void> {
  try {
    await host().invoke('show_in_folder', { path: downloadFilePath(download) });
  } catch (error) {
    log.error('Failed to open folder:', errorText(error));
    toast.error(t('toasts.openFolderFailed'), { description: backendErrorText(i18n.t, errorText(error)) });
  }
}

export async function copyDownloadUrl(download: DownloadRecord): Promise<void> {
  try {
    await navigator.clipboard.writeText(download.url);
    toast.success(t('toasts.urlCopied'));
  } catch (error) {
    log.error('Failed to copy URL:', errorText(error));
    toast.error(t('toasts.copyUrlFailed'));
  }
}

// Sets a download's own limit in KB/s (0: none). Resolves with whether the limit holds; a refused one is put
// back in the store, and the caller's field follows the store.
export async function setDownloadSpeedLimit(download: DownloadRecord, kilobytes: number): Promise<boolean> {
  const bytes = kilobytes * 1024;
  const previous = download.speed_limit;
  useDownloadsStore.getState().updateDownload(download.id, { speed_limit: bytes });
  if (!host().inside) return true;
  try {
    await host().invoke('update_download', { id: download.id, updates: { speed_limit: bytes } });
    toast.success(
      bytes === 0 ? t('toasts.speedLimitDisabled') : t('toasts.speedLimitSet', { n: formatCount(kilobytes) }),
    );
    return true;
  } catch (error) {
    log.error('Failed to update speed limit:', errorText(error));
    useDownloadsStore.getState().updateDownload(download.id, { speed_limit: previous });
    toast.error(t('toasts.speedLimitFailed'));
    return false;
  }
}
