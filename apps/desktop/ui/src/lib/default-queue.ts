import type { Queue } from '@/lib/contract/records';

// The queue every install has; it cannot be deleted, and downloads of a deleted queue move to it.
export const defaultQueueId = '00000000-0000-0000-0000-000000000000';

export function defaultQueue(): Queue {
  return {
    id: defaultQueueId,
    name: 'Default',
    color: '#49ab84',
    icon: null,
    max_concurrent: 4,
    speed_limit: null,
    segment_count: null,
    schedule: null,
    post_action: 'none',
    created_at: new Date().toISOString(),
  };
}
