import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { queueFields, queueOptions, type QueueFields } from '@/features/queues/queue-fields';
import { createQueue, updateQueue } from '@/features/queues/save-queue';
import type { Queue } from '@/lib/contract/records';
import { defaultQueue, defaultQueueId } from '@/lib/default-queue';
import { useQueuesStore } from '@/stores/queues-store';
import { fakeDefaultQueue, installFakeHost, type FakeHostControl } from '@/testing/fake-host';

const nightlyId = '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30';
const nightly: Queue = {
  ...defaultQueue(),
  id: nightlyId,
  name: 'Nightly',
  icon: '🎬',
  speed_limit: 1536,
  schedule: { enabled: true, start_time: '09:30:00', stop_time: '17:30:00', days: ['mon', 'fri'] },
  post_action: { run_command: 'notify-send done' },
  created_at: '2024-05-01T09:30:00Z',
};
const wireNightly = { ...nightly, post_action: { runcommand: 'notify-send done' } };

let fake: FakeHostControl;
beforeEach(() => {
  fake = installFakeHost(window);
  useQueuesStore.setState({
    queues: new Map([
      [defaultQueueId, defaultQueue()],
      [nightlyId, nightly],
    ]),
    selectedQueueId: null,
  });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__CORVANTILE_HOST__;
  vi.restoreAllMocks();
});

const edited = (changes: Partial<QueueFields>) => queueOptions({ ...queueFields(nightly), ...changes });

describe('the options a queue is saved with', () => {
  it.each<[string, Partial<QueueFields>, Record<string, unknown>]>([
    [
      'untouched: the limit back in bytes, the times as the back end wrote them, the command in the back end form',
      {},
      {
        name: 'Nightly',
        color: '#49ab84',
        icon: '🎬',
        max_concurrent: 4,
        speed_limit: 2048,
        schedule: { enabled: true, start_time: '09:30:00', stop_time: '17:30:00', days: ['mon', 'fri'] },
        post_action: { runcommand: 'notify-send done' },
      },
    ],
    [
      'schedule switched off keeps its times and days',
      { scheduleOn: false },
      { schedule: { enabled: false, start_time: '09:30:00', stop_time: '17:30:00', days: ['mon', 'fri'] } },
    ],
    [
      'a time set anew has no seconds; all days off is an empty list',
      { startTime: '09:30', days: [] },
      { schedule: { enabled: true, start_time: '09:30', stop_time: '17:30:00', days: [] } },
    ],
    ['no limit is 0', { speedLimit: '' }, { speed_limit: 0 }],
    ['a limit of 0 is none', { speedLimit: '0' }, { speed_limit: 0 }],
    ['a negative limit is none', { speedLimit: '-5' }, { speed_limit: 0 }],
    ['letters keep the stored limit', { speedLimit: 'abc' }, { speed_limit: 1536 }],
    ['a fraction is dropped', { speedLimit: '100.9' }, { speed_limit: 102400 }],
    ['a limit is capped at 10 485 760 KB/s', { speedLimit: '99999999' }, { speed_limit: 10_485_760 * 1024 }],
    ['a removed icon is ""', { icon: null }, { icon: '' }],
    ['a name is sent untrimmed', { name: '  Night  ' }, { name: '  Night  ' }],
    ['a word action is its word', { action: 'hibernate', command: 'ignored' }, { post_action: 'hibernate' }],
  ])('%s', async (_case, changes, expected) => {
    fake.respond('update_queue', { value: wireNightly });
    await updateQueue(nightlyId, edited(changes));
    const [sent] = fake.callsOf('update_queue') as Array<{ id: string; options: Record<string, unknown> }>;
    expect(sent?.id).toBe(nightlyId);
    expect(sent?.options).toMatchObject(expected);
    expect(Object.keys(sent?.options ?? {}).sort()).toEqual([
      'color',
      'icon',
      'max_concurrent',
      'name',
      'post_action',
      'schedule',
      'speed_limit',
    ]);
  });

  it('creates with the name outside the options and keeps the answered queue with its command in the interface form', async () => {
    const answered = { ...wireNightly, id: 'aa9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30', name: 'Films', segment_count: 8 };
    fake.respond('create_queue', { value: answered });
    await createQueue(queueOptions({ ...queueFields(nightly), name: 'Films' }));
    const [sent] = fake.callsOf('create_queue') as Array<{ name: string; options: Record<string, unknown> }>;
    expect(sent?.name).toBe('Films');
    expect(sent?.options).not.toHaveProperty('name');
    expect(sent?.options.post_action).toEqual({ runcommand: 'notify-send done' });
    expect(useQueuesStore.getState().queues.get(answered.id)).toEqual({
      ...answered,
      post_action: { run_command: 'notify-send done' },
    });
  });

  it('takes the answer of an update, not what was sent', async () => {
    fake.respond('update_queue', { value: { ...wireNightly, max_concurrent: 2, post_action: { runcommand: 'beep' } } });
    await updateQueue(nightlyId, edited({ concurrent: 9, action: 'notify' }));
    expect(useQueuesStore.getState().queues.get(nightlyId)).toMatchObject({
      max_concurrent: 2,
      post_action: { run_command: 'beep' },
    });
    expect([...useQueuesStore.getState().queues.keys()]).toEqual([defaultQueueId, nightlyId]);
  });

  it('keeps a refused change here, and a refused creation as a local queue', async () => {
    fake.respond('update_queue', { error: 'Download not found: x' });
    fake.respond('create_queue', { error: 'Database error: disk full' });
    await updateQueue(nightlyId, edited({ scheduleOn: false, icon: null, action: 'run_command', command: 'beep' }));
    expect(useQueuesStore.getState().queues.get(nightlyId)).toMatchObject({
      icon: '',
      schedule: { enabled: false },
      post_action: { run_command: 'beep' },
      created_at: nightly.created_at,
    });
    await createQueue(queueOptions({ ...queueFields(nightly), name: 'Local' }));
    const local = [...useQueuesStore.getState().queues.values()].at(-1);
    expect(local?.name).toBe('Local');
    expect(local?.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(local?.created_at).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect(local?.post_action).toEqual({ run_command: 'notify-send done' });
    expect(console.warn).toHaveBeenCalledWith(
      'Backend create failed, creating local queue:',
      'Database error: disk full',
    );
  });
});

describe('filling the editor from a queue', () => {
  it.each<[string, Partial<Queue>, Partial<QueueFields>]>([
    ['a limit in bytes rounds to KB/s', { speed_limit: 1536 }, { speedLimit: '2' }],
    ['a limit of 0 or null is none', { speed_limit: 0 }, { speedLimit: '' }],
    ['an icon of "" is none', { icon: '' }, { icon: null }],
    [
      'no schedule: off, no times, all seven days',
      { schedule: null },
      { scheduleOn: false, startTime: null, stopTime: null, days: ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'] },
    ],
    ['a command action', {}, { action: 'run_command', command: 'notify-send done' }],
    ['a word action', { post_action: 'sleep' }, { action: 'sleep', command: '' }],
  ])('%s', (_case, changes, expected) => {
    expect(queueFields({ ...nightly, ...changes })).toMatchObject(expected);
  });

  it('reads the default queue from the fake back end unchanged', () => {
    expect(queueFields(fakeDefaultQueue as Queue)).toMatchObject({
      name: 'Default',
      concurrent: 4,
      speedLimit: '',
      scheduleOn: false,
      action: 'none',
    });
  });
});
