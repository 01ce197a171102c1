import type { Queue } from '@/lib/contract/records';
import { defaultQueueId } from '@/lib/default-queue';

// The default queue is shown under its translated name while it keeps its English one.
export function queueDisplayName(
  queue: Pick<Queue, 'id' | 'name'>,
  translate: (key: 'defaultNames.queue') => string,
): string {
  return queue.id === defaultQueueId && queue.name === 'Default' ? translate('defaultNames.queue') : queue.name;
}
