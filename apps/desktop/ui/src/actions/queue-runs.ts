import { i18n } from '@/i18n/i18n';
import type { Queue } from '@/lib/contract/records';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { queueDisplayName } from '@/lib/queue-display-name';
import { toast } from '@/lib/toast';

const nameOf = (queue: Queue) => queueDisplayName(queue, (key) => i18n.t(key));

// The store follows from the back end's events; these only ask and tell.
export async function startQueue(queue: Queue): Promise<void> {
  try {
    await host().invoke('start_queue', { id: queue.id });
    toast.success(i18n.t('toasts.queueStarted', { name: nameOf(queue) }));
  } catch (error) {
    log.error('Failed to start queue:', errorText(error));
    toast.error(i18n.t('toasts.queueStartFailed'));
  }
}

export async function stopQueue(queue: Queue): Promise<void> {
  try {
    await host().invoke('stop_queue', { id: queue.id });
    toast.success(i18n.t('toasts.queueStopped', { name: nameOf(queue) }));
  } catch (error) {
    log.error('Failed to pause queue:', errorText(error));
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
