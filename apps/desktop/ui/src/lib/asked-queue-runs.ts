// Queue starts and stops asked for from this page whose announcement (queue-started, queue-completed) has not come
// yet. The page says itself that it started or stopped the queue; the announcement then only brings the state.
export type QueueRunChange = 'started' | 'completed';

const asked = new Map<string, number>();
const key = (change: QueueRunChange, queueId: string) => `${change}:${queueId}`;

// Marks a change about to be asked for; the returned function takes the mark back when the asking failed.
export function expectQueueRunChange(change: QueueRunChange, queueId: string): () => void {
  const name = key(change, queueId);
  asked.set(name, (asked.get(name) ?? 0) + 1);
  let pending = true;
  return () => {
    if (pending) takeAskedQueueRunChange(change, queueId);
    pending = false;
  };
}

// Whether this announcement answers a change asked for here; it takes the mark.
export function takeAskedQueueRunChange(change: QueueRunChange, queueId: string): boolean {
  const name = key(change, queueId);
  const count = asked.get(name) ?? 0;
  if (count === 0) return false;
  if (count === 1) asked.delete(name);
  else asked.set(name, count - 1);
  return true;
}
