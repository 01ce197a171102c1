import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import type { DownloadStatus } from '@/lib/contract/records';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import type { DownloadRecord } from '@/stores/download-record';
import { useDownloadsStore } from '@/stores/downloads-store';

interface StatusChange {
  command: 'pause_download' | 'resume_download' | 'cancel_download';
  // What the list shows at once.
  status: DownloadStatus;
  // Whether a refusal puts back the status and error the download had; a cancel stays cancelled.
  rollsBack: boolean;
  // Whether a completed download is left as it is: the back end keeps it completed and answers success.
  sparesCompleted: boolean;
  failure: string;
  // The toasts of one download's answer, and the one that counts the downloads changed.
  done: string;
  failed: string;
  doneCount: string;
}

const statusChanges = {
  pause: {
    command: 'pause_download',
    status: 'paused',
    rollsBack: true,
    sparesCompleted: true,
    failure: 'Failed to pause download:',
    done: 'toasts.downloadPaused',
    failed: 'toasts.pauseFailed',
    doneCount: 'toasts.pausedN',
  },
  resume: {
    command: 'resume_download',
    status: 'downloading',
    rollsBack: true,
    sparesCompleted: false,
    failure: 'Failed to resume download:',
    done: 'toasts.downloadResumed',
    failed: 'toasts.resumeFailed',
    doneCount: 'toasts.resumedN',
  },
  cancel: {
    command: 'cancel_download',
    status: 'cancelled',
    rollsBack: false,
    sparesCompleted: true,
    failure: 'Failed to cancel download:',
    done: 'toasts.downloadCancelled',
    failed: 'toasts.cancelFailed',
    doneCount: 'toasts.stoppedN',
  },
} as const satisfies Record<string, StatusChange>;

export type StatusChangeName = keyof typeof statusChanges;

// How the outcome is told: a toast for each answer of the back end, or one toast that counts the downloads
// whose change holds (none when no change holds).
export type StatusReport = 'each' | 'count';

const statusNow = (download: DownloadRecord): DownloadRecord =>
  useDownloadsStore.getState().downloads.get(download.id) ?? download;

// Changes each download's status in the list at once, then asks the back end, one download at a time and in
// the order given. A refusal puts back what the download showed before, unless the change cannot be undone.
// A pause or cancel skips a download that has completed by its turn, and does not count one that the list shows
// completed once asked (its run finished first; the back end left it completed). Outside the program only the
// list changes. Resolves with the number of changes that hold.
export async function runStatusChange(
  downloads: readonly DownloadRecord[],
  name: StatusChangeName,
  report: StatusReport,
): Promise<number> {
  const change: StatusChange = statusChanges[name];
  const completed = (download: DownloadRecord) => change.sparesCompleted && statusNow(download).status === 'completed';
  let held = 0;
  for (const download of downloads) {
    if (completed(download)) continue;
    const before = statusNow(download);
    useDownloadsStore.getState().updateStatus(download.id, change.status, null);
    if (!host().inside) {
      held += 1;
      continue;
    }
    try {
      await host().invoke(change.command, { id: download.id });
      if (completed(download)) continue;
      held += 1;
      if (report === 'each') toast.success(i18n.t(change.done));
    } catch (error) {
      log.error(change.failure, download.id, errorText(error));
      if (change.rollsBack) useDownloadsStore.getState().updateStatus(download.id, before.status, before.error);
      if (report === 'each') toast.error(i18n.t(change.failed));
    }
  }
  if (report === 'count' && held > 0) toast.success(i18n.t(change.doneCount, { n: held }));
  return held;
}
