import type { TFunction } from 'i18next';
import type { Queue } from '@/lib/contract/records';
import { defaultQueueId } from '@/stores/queues-store';

// The default queue shows under the translated default name while the user has not renamed it.
export function queueDisplayName(queue: Pick<Queue, 'id' | 'name'>, t: TFunction): string {
  return queue.id === defaultQueueId && queue.name === 'Default' ? t('defaultNames.queue') : queue.name;
}
