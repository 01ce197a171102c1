import { toast } from '@/actions/toast';
import { notifyQueueComplete } from '@/features/backend-events/notifications';
import { i18n } from '@/i18n/i18n';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';

// Runs a queue's finishing action once every download the interface holds for that queue is completed or failed.
// The decision rests on the interface's own list, whether or not the queue was started as a queue.
export async function runQueuePostAction(queueId: string): Promise<void> {
  let count = 0;
  for (const record of useDownloadsStore.getState().downloads.values()) {
    if (record.queue_id !== queueId) continue;
    if (record.status !== 'completed' && record.status !== 'failed') return;
    count += 1;
  }
  if (count === 0) return;
  const queue = useQueuesStore.getState().queues.get(queueId);
  if (!queue || queue.post_action === 'none') return;
  void notifyQueueComplete(queue.name);
  const action = queue.post_action;
  if (action === 'notify') return;
  const sent = typeof action === 'string' ? action : 'run_command';
  try {
    if (typeof action === 'string') {
      toast.info(i18n.t('toasts.executingAction', { action }), { duration: 5000 });
      await host().invoke('execute_post_action', { action });
    } else {
      await host().invoke('execute_post_action', { action: 'run_command', command: action.run_command });
      toast.info(i18n.t('toasts.executedCommand', { name: queue.name }));
    }
  } catch (error) {
    log.error('Failed to execute post-action:', errorText(error));
    toast.error(i18n.t('toasts.executeActionFailed', { action: sent, error: errorText(error) }));
  }
}
