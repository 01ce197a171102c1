// Events the program dropped are made good: the page fetches its lists again and reconciles them.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Download, Queue } from '@/lib/contract/records';
import { defaultQueueId } from '@/lib/default-queue';
import { fakeDefaultQueue, installFakeHost, type FakeHostControl } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

const [fixture] = readFixtures('from-backend/commands').get('get_downloads.answer') as Download[];
const idOf = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const record = (n: number, changes: Partial<Download> = {}): Download => ({
  ...(fixture as Download),
  id: idOf(n),
  queue_id: defaultQueueId,
  ...changes,
});
const status = (n: number, word: string): [string, unknown] => [
  'download-status',
  { type: 'DownloadStatusChanged', payload: { id: idOf(n), status: word, error: null } },
];
const dropped = (count: number): [string, unknown] => ['events-dropped', { count }];
const nightly: Queue = { ...(fakeDefaultQueue as Queue), id: '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30', name: 'Nightly' };

let fake: FakeHostControl;
let stop: () => void;

beforeEach(() => {
  vi.resetModules();
  fake = installFakeHost(window);
  for (const level of ['info', 'warn', 'error', 'debug'] as const)
    vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => {
  stop();
  delete window.__CORVANTILE_HOST__;
  vi.clearAllMocks();
});

// The page as it runs: listeners, ready, and the lists as they were reconciled at start.
async function start(list: Download[]) {
  fake.respond('get_downloads', { value: list });
  stop = (await import('@/features/backend-events/register-backend-listeners')).registerBackendListeners();
  (await import('@/lib/host/host')).host().ready();
  await (await import('@/features/backend-events/reconcile-lists')).reconcileLists();
  const { useDownloadsStore } = await import('@/stores/downloads-store');
  const { useQueuesStore } = await import('@/stores/queues-store');
  return {
    statusOf: (n: number) => useDownloadsStore.getState().downloads.get(idOf(n))?.status,
    queues: () => [...useQueuesStore.getState().queues.keys()],
    fetches: () => fake.callsOf('get_downloads').length,
  };
}

// Holds the next get_downloads until the test lets it answer with `list`.
function holdNextList(list: Download[]): () => void {
  let release: (value?: unknown) => void = () => undefined;
  fake.respondOnce('get_downloads', { value: list, until: new Promise((resolve) => (release = resolve)) });
  return release;
}

describe('after the program dropped events', () => {
  it('fetches the downloads and the queues again: a status lost with the dropped events is shown', async () => {
    const page = await start([record(1, { status: 'downloading' }), record(2, { status: 'downloading' })]);
    fake.respond('get_downloads', { value: [record(1, { status: 'completed' }), record(3, { status: 'queued' })] });
    fake.respond('get_queues', { value: [fakeDefaultQueue, nightly] });

    fake.emitBatch([status(2, 'paused'), dropped(40)]);
    await vi.waitFor(() => expect(page.statusOf(3)).toBe('queued'));

    expect(page.statusOf(1)).toBe('completed');
    expect(page.statusOf(2)).toBeUndefined();
    expect(page.queues()).toEqual([defaultQueueId, nightly.id]);
    expect(page.fetches()).toBe(2);
    expect(fake.callsOf('get_queues')).toHaveLength(2);
  });

  it('makes one more fetch for any number of drops during a fetch, and what events tell meanwhile wins', async () => {
    const page = await start([record(1, { status: 'downloading' }), record(2, { status: 'downloading' })]);
    const releaseFirst = holdNextList([record(1, { status: 'downloading' }), record(2, { status: 'downloading' })]);
    fake.emitBatch([dropped(3)]);
    await vi.waitFor(() => expect(page.fetches()).toBe(2));

    // While the list is on its way: more drops, and a status newer than what the list will say.
    fake.emitBatch([dropped(5), status(1, 'completed'), dropped(7)]);
    const releaseSecond = holdNextList([record(1, { status: 'completed' }), record(2, { status: 'failed' })]);
    releaseFirst();
    await vi.waitFor(() => expect(page.fetches()).toBe(3));
    expect(page.statusOf(1)).toBe('completed');
    expect(page.statusOf(2)).toBe('downloading');

    releaseSecond();
    await vi.waitFor(() => expect(page.statusOf(2)).toBe('failed'));
    expect(page.statusOf(1)).toBe('completed');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(page.fetches()).toBe(3);
  });
});
