import { describe, expect, it } from 'vitest';
import type { Download } from '@/lib/contract/records';
import { queueActivity } from '@/lib/queue-activity';

type Shown = Array<[string, Download['status']]>;

describe('startable and running queues of the shown downloads', () => {
  it.each<[string, Shown, string[], string[], boolean, boolean]>([
    ['nothing shown', [], [], [], false, false],
    [
      'paused, queued and pending start their queues',
      [
        ['a', 'paused'],
        ['b', 'queued'],
        ['c', 'pending'],
      ],
      ['a', 'b', 'c'],
      [],
      false,
      false,
    ],
    [
      'a downloading one makes its queue running',
      [
        ['a', 'downloading'],
        ['a', 'paused'],
      ],
      ['a'],
      ['a'],
      false,
      false,
    ],
    [
      'completed, failed and cancelled start nothing',
      [
        ['a', 'completed'],
        ['b', 'failed'],
        ['c', 'cancelled'],
      ],
      [],
      [],
      true,
      true,
    ],
  ])('%s', (_name, shown, startable, running, hasCompleted, hasFailed) => {
    const activity = queueActivity(shown.map(([queue_id, status]) => ({ queue_id, status })));
    expect([...activity.startable]).toEqual(startable);
    expect([...activity.running]).toEqual(running);
    expect([activity.hasCompleted, activity.hasFailed]).toEqual([hasCompleted, hasFailed]);
  });
});
