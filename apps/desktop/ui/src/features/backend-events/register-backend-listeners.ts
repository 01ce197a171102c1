import { toast } from '@/actions/toast';
import { toastDownloadFailure } from '@/features/backend-events/failure-toast';
import { intakeNewDownload } from '@/features/backend-events/new-download-intake';
import {
  notifyDownloadComplete,
  notifyDownloadFailed,
  notifyQueueComplete,
  notifyQueueStarted,
} from '@/features/backend-events/notifications';
import { runQueuePostAction } from '@/features/backend-events/queue-post-action';
import { reconcileLists } from '@/features/backend-events/reconcile-lists';
import { updateTaskbarBadge } from '@/features/backend-events/taskbar-badge';
import { i18n } from '@/i18n/i18n';
import { takeAskedQueueRunChange } from '@/lib/asked-queue-runs';
import type { EventName, EventPayload } from '@/lib/contract/events';
import { host } from '@/lib/host/host';
import { setBatchUrls } from '@/lib/link-intake';
import { log } from '@/lib/log';
import { useCredentialsStore } from '@/stores/credentials-store';
import type { ProgressUpdate } from '@/stores/download-record';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';
import { useRunningQueuesStore } from '@/stores/running-queues-store';
import { useUiStore, type NewConsoleLog } from '@/stores/ui-store';

const pageHidden = () => document.visibilityState === 'hidden';

function onStatus({ id, status, error }: EventPayload<'download-status'>['payload']): void {
  const downloads = useDownloadsStore.getState();
  downloads.updateStatus(id, status, error);
  void updateTaskbarBadge();
  const record = useDownloadsStore.getState().downloads.get(id);
  const filename = record?.filename || i18n.t('toasts.unknownFile');
  if (status === 'completed') {
    toast.grouped('success', 'download-completed', {
      one: i18n.t('toasts.downloadCompletedNamed', { filename }),
      many: (count) => i18n.t('bulk.downloadsCompleted', { count }),
    });
    if (record) {
      if (pageHidden()) void notifyDownloadComplete(filename);
      void runQueuePostAction(record.queue_id);
    }
  } else if (status === 'failed' && error) {
    toastDownloadFailure(filename, error);
    if (pageHidden()) void notifyDownloadFailed(filename, error);
  }
}

const queueName = (id: string) => useQueuesStore.getState().queues.get(id)?.name;

type Handlers = { [E in EventName]?: (payload: EventPayload<E>) => void };

// Subscribes the stores to the back end's events and returns the function that ends every subscription. Progress
// and segment events of one delivered batch become one store change; any other event first applies the progress
// received before it, so the order holds.
export function registerBackendListeners(): () => void {
  if (!host().inside) {
    log.warn('[Events] Not inside the desktop program: no back-end events are listened to');
    return () => undefined;
  }
  let stopped = false;
  let pending: ProgressUpdate[] = [];
  const flushProgress = () => {
    if (pending.length === 0) return;
    const batch = pending;
    pending = [];
    if (!stopped) useDownloadsStore.getState().applyProgress(batch);
  };
  const queueProgress = (update: ProgressUpdate) => {
    if (pending.length === 0) queueMicrotask(flushProgress);
    pending.push(update);
  };
  // Log records and core errors of one delivered batch reach the console as one change.
  let pendingLogs: NewConsoleLog[] = [];
  const flushLogs = () => {
    const batch = pendingLogs;
    pendingLogs = [];
    if (!stopped && batch.length > 0) useUiStore.getState().addConsoleLogs(batch);
  };
  const queueLog = (entry: NewConsoleLog) => {
    if (pendingLogs.length === 0) queueMicrotask(flushLogs);
    pendingLogs.push(entry);
  };

  const handlers: Handlers = {
    'download-progress': ({ payload: p }) =>
      queueProgress({
        kind: 'download',
        id: p.id,
        downloaded: p.downloaded,
        size: p.total,
        speed: p.speed,
        eta: p.eta,
      }),
    'core-error': ({ payload: { message, context } }) =>
      queueLog({
        level: 'error',
        message: context ? `${message} (${context})` : message,
        data: context ? { context } : undefined,
      }),
    'backend-log': ({ level, message, target, module, file, line, fields }) =>
      queueLog({ level, message: target ? `[${target}] ${message}` : message, data: { module, file, line, fields } }),
    'segment-progress': ({ payload: p }) =>
      queueProgress({ kind: 'segment', id: p.downloadId, position: p.segmentIndex, downloaded: p.downloaded }),
    'download-status': ({ payload }) => onStatus(payload),
    'download-added': ({ payload }) => useDownloadsStore.getState().addDownload(payload.download),
    'download-updated': ({ payload }) =>
      useDownloadsStore.getState().updateDownload(payload.download.id, payload.download),
    'download-removed': ({ payload }) => useDownloadsStore.getState().removeDownload(payload.id),
    'queue-started': ({ payload }) => {
      useRunningQueuesStore.getState().queueStarted(payload.id);
      const name = queueName(payload.id);
      if (name === undefined || takeAskedQueueRunChange('started', payload.id)) return;
      toast.info(i18n.t('toasts.queueStarted', { name }));
      void notifyQueueStarted(name);
    },
    'queue-completed': ({ payload }) => {
      useRunningQueuesStore.getState().queueEnded(payload.id);
      const name = queueName(payload.id);
      if (name === undefined || takeAskedQueueRunChange('completed', payload.id)) return;
      toast.success(i18n.t('toasts.queueStopped', { name }));
      if (pageHidden()) void notifyQueueComplete(name);
    },
    'credential-required': ({ payload }) => {
      toast.info(i18n.t('toasts.authRequiredFor', { domain: payload.domain }), {
        description: i18n.t('toasts.authRequiredDesc'),
      });
      useCredentialsStore.getState().setPendingRequest(payload);
    },
    'show-new-download-dialog': (payload) => intakeNewDownload(payload),
    'events-dropped': ({ count }) => {
      log.warn(`[Events] The program dropped ${count} events the page was too slow to take: fetching the lists again`);
      void reconcileLists();
    },
    'show-batch-download-dialog': (urls) => {
      if (urls.length === 0) return;
      setBatchUrls(urls);
      useUiStore.getState().routeUrlIntake(urls.length);
    },
  };

  const unlisteners: Array<() => void> = [];
  for (const [event, handler] of Object.entries(handlers) as Array<[EventName, (payload: unknown) => void]>) {
    try {
      unlisteners.push(
        host().listen(event, (payload) => {
          if (stopped) return;
          if (event !== 'download-progress' && event !== 'segment-progress') flushProgress();
          handler(payload);
        }),
      );
    } catch (error) {
      log.error(`[Events] Failed to listen to ${event}:`, error);
    }
  }
  return () => {
    stopped = true;
    pending = [];
    pendingLogs = [];
    for (const unlisten of unlisteners) unlisten();
  };
}
