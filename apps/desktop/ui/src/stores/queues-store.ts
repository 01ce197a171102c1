import { create } from 'zustand';
import { z } from '@/lib/zod';
import { heldPostAction, queue as wireQueue, type Queue } from '@/lib/contract/records';
import { defaultQueue, defaultQueueId } from '@/lib/default-queue';
import { readStoredState, writeStoredState } from '@/lib/storage/stored-state';

export const queuesKey = 'corvantile-queues';

// A stored queue holds its finishing action in the interface's form.
const storedQueue = z.object({ ...wireQueue.in.shape, post_action: heldPostAction });

export interface QueuesState {
  queues: ReadonlyMap<string, Queue>;
  selectedQueueId: string | null;
  addQueue(queue: Queue): void;
  updateQueue(id: string, changes: Partial<Queue>): void;
  removeQueue(id: string): void;
  setSelectedQueue(id: string | null): void;
}

function restore(): Pick<QueuesState, 'queues' | 'selectedQueueId'> {
  const initial = { queues: new Map([[defaultQueueId, defaultQueue()]]), selectedQueueId: null };
  const state = readStoredState(queuesKey) as { queues?: unknown; selectedQueueId?: unknown } | undefined;
  if (!state || typeof state !== 'object') return initial;
  const queues = new Map<string, Queue>();
  for (const pair of Array.isArray(state.queues) ? state.queues : []) {
    const parsed = Array.isArray(pair) ? storedQueue.safeParse(pair[1]) : undefined;
    if (parsed?.success) queues.set(parsed.data.id, parsed.data);
  }
  const selected = typeof state.selectedQueueId === 'string' ? state.selectedQueueId : null;
  return { queues, selectedQueueId: selected };
}

function persist(state: Pick<QueuesState, 'queues' | 'selectedQueueId'>): void {
  writeStoredState(queuesKey, { queues: [...state.queues], selectedQueueId: state.selectedQueueId });
}

export const useQueuesStore = create<QueuesState>()((set, get) => {
  const change = (next: Partial<QueuesState>) => {
    set(next);
    persist(get());
  };
  return {
    ...restore(),
    addQueue(queue) {
      change({ queues: new Map(get().queues).set(queue.id, queue) });
    },
    updateQueue(id, changes) {
      const known = get().queues.get(id);
      if (!known) return;
      change({ queues: new Map(get().queues).set(id, { ...known, ...changes, id }) });
    },
    removeQueue(id) {
      if (id === defaultQueueId || !get().queues.has(id)) return;
      const queues = new Map(get().queues);
      queues.delete(id);
      change({ queues, selectedQueueId: get().selectedQueueId === id ? null : get().selectedQueueId });
    },
    setSelectedQueue(id) {
      change({ selectedQueueId: id });
    },
  };
});

// The back end's queues, fetched once at start-up, reconcile the stored ones (local storage may have been lost or
// be behind): its records win, queues it lacks are dropped, and the ones only it knows follow the known ones in
// its order. The default queue always stays.
export async function reconcileQueues(fetchList: () => Promise<readonly Queue[]>): Promise<void> {
  const list = await fetchList();
  const fromBackend = new Map(list.map((queue) => [queue.id, queue]));
  const { queues, selectedQueueId } = useQueuesStore.getState();
  const reconciled = new Map<string, Queue>();
  for (const id of queues.keys()) {
    const fresh = fromBackend.get(id) ?? (id === defaultQueueId ? queues.get(id) : undefined);
    if (fresh) reconciled.set(id, fresh);
  }
  for (const queue of list) if (!reconciled.has(queue.id)) reconciled.set(queue.id, queue);
  if (!reconciled.has(defaultQueueId)) reconciled.set(defaultQueueId, defaultQueue());
  const selected = selectedQueueId !== null && reconciled.has(selectedQueueId) ? selectedQueueId : null;
  useQueuesStore.setState({ queues: reconciled, selectedQueueId: selected });
  persist(useQueuesStore.getState());
}
