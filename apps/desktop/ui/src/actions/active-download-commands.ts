import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import type { DownloadStatus } from '@/lib/contract/records';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useDownloadsStore } from '@/stores/downloads-store';

type Command = 'pause_download' | 'resume_download' | 'cancel_download';

interface StatusChange {
  command: Command;
  to: DownloadStatus;
  // The status put back when the back end refuses; none keeps the new one.
  restore?: DownloadStatus;
  done: string;
  failed: string;
  consoleText: string;
}

const changes = {
  pause: { command: 'pause_download', to: 'paused', restore: 'downloading', done: 'toasts.downloadPaused', failed: 'toasts.pauseFailed', consoleText: 'Failed to pause:' },
  resume: { command: 'resume_download', to: 'downloading', restore: 'paused', done: 'toasts.downloadResumed', failed: 'toasts.resumeFailed', consoleText: 'Failed to resume:' },
  cancel: { command: 'cancel_download', to: 'cancelled', done: 'toasts.downloadCancelled', failed: 'toasts.cancelFailed', consoleText: 'Failed to cancel:' },
} as const satisfies Record<string, StatusChange>;

// The status changes in the list at once; inside the program the back end is then asked, and a refusal puts
// the previous status back (a cancel stays cancelled). Outside the program only the list changes.
export async function changeActiveDownload(id: string, change: keyof typeof changes): Promise<void> {
  const step: StatusChange = changes[change];
  const store = useDownloadsStore.getState();
  store.updateStatus(id, step.to, null);
  if (!host().inside) return;
  try {
    await host().invoke(step.command, { id });
    toast.success(i18n.t(step.done));
  } catch (error) {
    log.error(step.consoleText, errorText(error));
    if (step.restore) useDownloadsStore.getState().updateStatus(id, step.restore, null);
    toast.error(i18n.t(step.failed));
  }
}
