import { forgetQueue } from '@/actions/queue-commands';
import type { Queue } from '@/lib/contract/records';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import type { HeldQueueOptions } from '@/features/queues/queue-fields';
import { useQueuesStore } from '@/stores/queues-store';

// The interface keeps its copy of the queues whatever the back end answers: a queue the back end refuses to
// create is kept as a local one, and a refused change or deletion is made here all the same.

export async function createQueue(options: HeldQueueOptions): Promise<void> {
  const { name, ...rest } = options;
  const store = useQueuesStore.getState();
  try {
    store.addQueue(await host().invoke('create_queue', { name, options: rest }));
  } catch (error) {
    log.warn('Backend create failed, creating local queue:', errorText(error));
    store.addQueue({ id: crypto.randomUUID(), ...options, segment_count: null, created_at: new Date().toISOString() });
  }
}

export async function updateQueue(id: string, options: HeldQueueOptions): Promise<void> {
  const store = useQueuesStore.getState();
  try {
    store.updateQueue(id, await host().invoke('update_queue', { id, options }));
  } catch (error) {
    log.warn('Backend update failed, updating local state:', errorText(error));
    store.updateQueue(id, options);
  }
}

export async function deleteQueueNow(queue: Queue): Promise<void> {
  try {
    await host().invoke('delete_queue', { id: queue.id });
  } catch (error) {
    log.warn('Backend delete failed:', errorText(error));
  }
  forgetQueue(queue.id);
}
