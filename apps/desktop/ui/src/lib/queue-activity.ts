import type { Download } from '@/lib/contract/records';

export interface QueueActivity {
  // Queues holding a shown download that a start would run, and queues holding a running one.
  startable: ReadonlySet<string>;
  running: ReadonlySet<string>;
  hasCompleted: boolean;
  hasFailed: boolean;
}

const startableStatuses: ReadonlySet<Download['status']> = new Set(['paused', 'queued', 'pending']);

export function queueActivity(shown: Iterable<Pick<Download, 'queue_id' | 'status'>>): QueueActivity {
  const startable = new Set<string>();
  const running = new Set<string>();
  let hasCompleted = false;
  let hasFailed = false;
  for (const { queue_id: queueId, status } of shown) {
    if (startableStatuses.has(status)) startable.add(queueId);
    else if (status === 'downloading') running.add(queueId);
    else if (status === 'completed') hasCompleted = true;
    else if (status === 'failed') hasFailed = true;
  }
  return { startable, running, hasCompleted, hasFailed };
}
