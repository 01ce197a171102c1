import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { expectQueueRunChange } from '@/lib/asked-queue-runs';
import type { Queue } from '@/lib/contract/records';
import { defaultQueueId } from '@/lib/default-queue';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { queueDisplayName } from '@/lib/queue-display-name';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';

// Starts every waiting download of the queue and says so; the back end's announcement of the start then shows
// nothing more.
export async function startQueue(queue: Queue): Promise<void> {
  const takeBack = expectQueueRunChange('started', queue.id);
  try {
    await host().invoke('start_queue', { id: queue.id });
    toast.success(i18n.t('toasts.queueStarted', { name: queueDisplayName(queue, (key) => i18n.t(key)) }));
  } catch (error) {
    takeBack();
    log.error('Failed to start queue:', errorText(error));
    toast.error(i18n.t('toasts.queueStartFailed'));
  }
}

export async function stopQueue(queue: Queue): Promise<void> {
  const takeBack = expectQueueRunChange('completed', queue.id);
  try {
    await host().invoke('stop_queue', { id: queue.id });
    toast.success(i18n.t('toasts.queueStopped', { name: queueDisplayName(queue, (key) => i18n.t(key)) }));
  } catch (error) {
    takeBack();
    log.error('Failed to stop queue:', errorText(error));
    toast.error(i18n.t('toasts.queueStopFailed'));
  }
}

// One after the other, each waited for; a failure does not stop the next.
export async function startQueues(queues: readonly Queue[]): Promise<void> {
  for (const queue of queues) await startQueue(queue);
}

export async function stopQueues(queues: readonly Queue[]): Promise<void> {
  for (const queue of queues) await stopQueue(queue);
}

// Deletes the queue in the back end, and only once it has done so here: the back end moves the queue's
// downloads to the default queue without telling, so the store does the same.
export async function deleteQueue(queue: Queue): Promise<void> {
  try {
    await host().invoke('delete_queue', { id: queue.id });
  } catch (error) {
    log.error('Failed to delete queue:', errorText(error));
    toast.error(i18n.t('toasts.queueDeleteFailed'));
    return;
  }
  forgetQueue(queue.id);
}

// Removes the queue here as the back end does: its downloads go to the default queue, which never leaves.
export function forgetQueue(queueId: string): void {
  if (queueId === defaultQueueId) return;
  const downloads = useDownloadsStore.getState();
  const moved = [...downloads.downloads.values()]
    .filter((record) => record.queue_id === queueId)
    .map((record) => record.id);
  downloads.moveToQueue(moved, defaultQueueId);
  useQueuesStore.getState().removeQueue(queueId);
}
