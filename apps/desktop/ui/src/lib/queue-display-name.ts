import { i18n } from '@/i18n/i18n';
import type { Queue } from '@/lib/contract/records';
import { defaultQueueId } from '@/stores/queues-store';

// The default queue shows under its translated name until the user renames it.
export function queueDisplayName(queue: Pick<Queue, 'id' | 'name'>): string {
  return queue.id === defaultQueueId && queue.name === 'Default' ? i18n.t('defaultNames.queue') : queue.name;
}
