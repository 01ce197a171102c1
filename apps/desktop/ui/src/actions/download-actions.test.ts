import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Download, DownloadStatus } from '@/lib/contract/records';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

const [fixture] = readFixtures('from-backend/commands').get('get_downloads.answer') as Download[];
const idOf = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const queueA = '00000000-0000-4000-8000-0000000000aa';
const queueB = '00000000-0000-4000-8000-0000000000bb';
const queueC = '00000000-0000-4000-8000-0000000000cc';

let fake: FakeHostControl;

async function withDownloads(statuses: DownloadStatus[]) {
  vi.resetModules();
  const { useDownloadsStore } = await import('@/stores/downloads-store');
  statuses.forEach((status, position) =>
    useDownloadsStore
      .getState()
      .addDownload({ ...(fixture as Download), id: idOf(position + 1), status, queue_id: queueA, speed_limit: 4096 }),
  );
  return {
    store: useDownloadsStore,
    status: (n: number) => useDownloadsStore.getState().downloads.get(idOf(n))?.status,
    ...(await import('@/actions/selection-actions')),
    ...(await import('@/actions/move-downloads')),
    ...(await import('@/actions/download-actions')),
  };
}

const failFor =
  (...ids: string[]) =>
  (args: unknown) =>
    ids.includes((args as { id: string }).id) ? { error: 'refused' } : { value: null };

beforeEach(() => {
  fake = installFakeHost(window);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__CORVANTILE_HOST__;
  vi.clearAllMocks();
});

describe('actions on the selection', () => {
  it.each<[string, 'resume' | 'pause' | 'stop', DownloadStatus[], number[], string, DownloadStatus[], string | null]>([
    [
      'resume of three paused, one refused, puts that one back',
      'resume',
      ['paused', 'paused', 'paused'],
      [2],
      'resume_download',
      ['downloading', 'paused', 'downloading'],
      'Resumed 2 download(s)',
    ],
    [
      'pause takes queued and pending, never completed',
      'pause',
      ['queued', 'completed', 'pending'],
      [],
      'pause_download',
      ['paused', 'completed', 'paused'],
      'Paused 2 download(s)',
    ],
    [
      'a refused stop stays cancelled and is not counted',
      'stop',
      ['downloading', 'paused'],
      [1],
      'cancel_download',
      ['cancelled', 'cancelled'],
      'Stopped 1 download(s)',
    ],
    [
      'nothing to act on shows nothing',
      'stop',
      ['completed', 'failed'],
      [],
      'cancel_download',
      ['completed', 'failed'],
      null,
    ],
  ])('%s', async (_case, action, statuses, refused, command, after, message) => {
    const actions = await withDownloads(statuses);
    fake.respond(command, failFor(...refused.map(idOf)));
    actions.store.getState().setSelected(statuses.map((_status, position) => idOf(position + 1)).reverse());
    await actions.runOnSelection(action);
    expect(statuses.map((_status, position) => actions.status(position + 1))).toEqual(after);
    const acted = fake.callsOf(command).map((args) => (args as { id: string }).id);
    expect(acted).toEqual([...acted].sort().reverse());
    if (message) expect(toasts.success).toHaveBeenCalledWith(message, {});
    else expect(toasts.success).not.toHaveBeenCalled();
  });
});

describe('moving downloads', () => {
  it('moves in the order given, waits for each, and gives a refused one its old queue back', async () => {
    const actions = await withDownloads(['paused', 'paused', 'paused']);
    fake.respond('update_download', failFor(idOf(2)));
    actions.store.getState().updateDownload(idOf(2), { queue_id: queueB });
    const moved = await actions.moveToQueue([idOf(3), idOf(2), idOf(1)], queueC);
    expect(moved).toBe(2);
    expect(fake.callsOf('update_download').map((args) => (args as { id: string }).id)).toEqual([
      idOf(3),
      idOf(2),
      idOf(1),
    ]);
    expect(fake.callsOf('update_download')[0]).toEqual({ id: idOf(3), updates: { queue_id: queueC } });
    expect(actions.store.getState().downloads.get(idOf(2))?.queue_id).toBe(queueB);
    expect(actions.store.getState().downloads.get(idOf(1))?.queue_id).toBe(queueC);
    expect(toasts.error).toHaveBeenCalledWith('Could not move 1 download(s) to the queue', {});
    expect(toasts.success).toHaveBeenCalledWith('Moved 2 download(s) to queue', {});
  });

  it('one download moved from the selection is counted; from its row it is "Moved to queue"', async () => {
    const actions = await withDownloads(['paused', 'paused']);
    await actions.moveToQueue([idOf(1)], queueC);
    expect(toasts.success).toHaveBeenLastCalledWith('Moved 1 download(s) to queue', {});
    await actions.moveToQueue([idOf(2)], queueC, 'row');
    expect(toasts.success).toHaveBeenLastCalledWith('Moved to queue', {});
  });

  it('a refused category move restores the previous category, not none', async () => {
    const actions = await withDownloads(['completed']);
    actions.store.getState().updateDownload(idOf(1), { category_id: 'music' });
    fake.respond('update_download', { error: 'refused' });
    expect(await actions.moveToCategory([idOf(1)], { id: 'video', displayName: 'Videos' })).toBe(0);
    expect(actions.store.getState().downloads.get(idOf(1))?.category_id).toBe('music');
    expect(toasts.success).not.toHaveBeenCalled();
  });
});

describe('row actions that roll back', () => {
  it.each<[string, DownloadStatus]>([
    ['a refused start of a queued download shows it queued again', 'queued'],
    ['a refused resume of a failed download shows it failed again', 'failed'],
  ])('%s', async (_case, status) => {
    const actions = await withDownloads([status]);
    fake.respond('resume_download', { error: 'refused' });
    await actions.resumeDownload(actions.store.getState().downloads.get(idOf(1)) as Download);
    expect(actions.status(1)).toBe(status);
    expect(toasts.error).toHaveBeenCalledWith('Could not resume the download', {});
  });

  it('a refused speed limit puts the old limit back and says so', async () => {
    const actions = await withDownloads(['downloading']);
    fake.respond('update_download', { error: 'refused' });
    const held = await actions.setDownloadSpeedLimit(actions.store.getState().downloads.get(idOf(1)) as Download, 12);
    expect(held).toBe(false);
    expect(fake.callsOf('update_download')).toEqual([{ id: idOf(1), updates: { speed_limit: 12 * 1024 } }]);
    expect(actions.store.getState().downloads.get(idOf(1))?.speed_limit).toBe(4096);
    expect(toasts.error).toHaveBeenCalledWith('Could not change the speed limit', {});
  });
});

describe('opening a finished download', () => {
  it.each([
    ['the file', 'open_file', 'openDownloadFile', 'Could not open the file'],
    ['its folder', 'open_folder', 'openDownloadFolder', 'Could not open the folder'],
  ] as const)('a refused opening of %s shows why', async (_case, command, action, title) => {
    const actions = await withDownloads(['completed']);
    fake.respond(command, { error: 'The opener failed with exit code 9' });
    await actions[action](actions.store.getState().downloads.get(idOf(1)) as Download);
    expect(fake.callsOf(command)).toHaveLength(1);
    // The reason in the interface's words, as the back end's other known errors.
    expect(toasts.error).toHaveBeenCalledWith(title, { description: "The system's file opener failed (code 9)" });
  });
});
