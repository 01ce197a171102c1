import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Download, DownloadStatus, Queue } from '@/lib/contract/records';
import type { PostAction } from '@/lib/contract/post-action';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

const [fixture] = readFixtures('from-backend/commands').get('get_downloads.answer') as Download[];
const queueId = '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30';
const idOf = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const record = (n: number, changes: Partial<Download> = {}): Download => ({
  ...(fixture as Download),
  id: idOf(n),
  queue_id: queueId,
  ...changes,
});
const status = (n: number, word: DownloadStatus, error: string | null = null) =>
  ['download-status', { type: 'DownloadStatusChanged', payload: { id: idOf(n), status: word, error } }] as [
    string,
    unknown,
  ];

let fake: FakeHostControl;
let stop: () => void;

async function start(queueAction: PostAction = 'none') {
  vi.resetModules();
  const downloads = (await import('@/stores/downloads-store')).useDownloadsStore;
  const queues = (await import('@/stores/queues-store')).useQueuesStore;
  const ui = (await import('@/stores/ui-store')).useUiStore;
  const intake = await import('@/lib/link-intake');
  const queue: Queue = {
    id: queueId,
    name: 'Nightly',
    color: '#4f7cff',
    icon: null,
    max_concurrent: 2,
    speed_limit: null,
    segment_count: null,
    schedule: null,
    post_action: queueAction,
    created_at: '2024-05-01T09:30:00Z',
  };
  queues.getState().addQueue(queue);
  stop = (await import('@/features/backend-events/register-backend-listeners')).registerBackendListeners();
  (await import('@/lib/host/host')).host().ready();
  return { downloads, queues, ui, intake };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  fake = installFakeHost(window);
  for (const level of ['info', 'warn', 'error', 'debug'] as const)
    vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => {
  stop();
  delete window.__CORVANTILE_HOST__;
  vi.clearAllMocks();
});

describe('finishing actions', () => {
  it.each<[string, PostAction, DownloadStatus[], unknown[], number]>([
    [
      'shutdown once all others are completed or failed',
      'shutdown',
      ['completed', 'failed'],
      [{ action: 'shutdown' }],
      1,
    ],
    ['nothing while one is cancelled', 'shutdown', ['completed', 'cancelled'], [], 0],
    ['nothing while one is paused', 'sleep', ['paused'], [], 0],
    [
      'a command as run_command with its text',
      { run_command: 'echo done' },
      ['failed'],
      [{ action: 'run_command', command: 'echo done' }],
      1,
    ],
    ['only the notification for notify', 'notify', [], [], 1],
    ['nothing for none', 'none', ['completed'], [], 0],
  ])('%s', async (_case, action, others, expected, notifications) => {
    const { downloads } = await start(action);
    others.forEach((word, index) => downloads.getState().addDownload(record(index + 2, { status: word })));
    downloads.getState().addDownload(record(1, { status: 'downloading' }));
    fake.emitBatch([status(1, 'completed')]);
    await settle();
    expect(fake.callsOf('execute_post_action')).toEqual(expected);
    expect(fake.callsOf('host:notification.send')).toHaveLength(notifications);
  });

  it('runs once the cancelled download of the queue is removed, and reports a refused action', async () => {
    const { downloads } = await start('hibernate');
    downloads.getState().addDownload(record(2, { status: 'cancelled' }));
    downloads.getState().addDownload(record(1, { status: 'downloading' }));
    downloads.getState().addDownload(record(3, { status: 'downloading' }));
    fake.respond('execute_post_action', { error: 'Failed to hibernate: not supported' });
    fake.emitBatch([status(1, 'completed')]);
    await settle();
    expect(fake.callsOf('execute_post_action')).toEqual([]);
    fake.emitBatch([
      ['download-removed', { type: 'DownloadRemoved', payload: { id: idOf(2) } }],
      status(3, 'completed'),
    ]);
    await settle();
    expect(fake.callsOf('execute_post_action')).toEqual([{ action: 'hibernate' }]);
    expect(toasts.info).toHaveBeenCalledWith('Running hibernate…', { duration: 5000 });
    expect(toasts.error).toHaveBeenCalledWith('Could not run hibernate: Failed to hibernate: not supported', {});
  });
});

describe('status events', () => {
  it('toasts a completion of an unknown download as "Unknown file" without notifying or acting', async () => {
    await start('shutdown');
    fake.emitBatch([status(9, 'completed')]);
    await settle();
    expect(toasts.success).toHaveBeenCalledWith('Download complete: Unknown file', expect.any(Object));
    expect(fake.callsOf('execute_post_action')).toEqual([]);
    expect(fake.callsOf('host:notification.send')).toEqual([]);
  });

  it('shows a failure only with an error text, and sets the badge after each status event only', async () => {
    const { downloads } = await start();
    downloads.getState().addDownload(record(1, { status: 'downloading' }));
    downloads.getState().addDownload(record(2, { status: 'queued' }));
    fake.emitBatch([status(1, 'failed')]);
    await settle();
    expect(toasts.error).not.toHaveBeenCalled();
    fake.emitBatch([
      [
        'download-progress',
        { type: 'DownloadProgress', payload: { id: idOf(2), downloaded: 5, total: null, speed: 1, eta: null } },
      ],
      status(2, 'downloading'),
      status(1, 'failed', 'Network error'),
    ]);
    await settle();
    expect(toasts.error).toHaveBeenCalledWith(
      `Download failed: ${fixture?.filename}`,
      expect.objectContaining({ description: 'Network error' }),
    );
    expect(fake.callsOf('host:window.set_badge')).toEqual([{ count: null }, { count: 1 }, { count: 1 }]);
  });

  it.each([
    ['completions', 'completed', null, toasts.success, '30 downloads complete', undefined],
    [
      'failures',
      'failed',
      'Server error: 404 - Failed to download segment 0',
      toasts.error,
      '30 downloads failed',
      'The server answered 404',
    ],
  ] as const)(
    'counts %s that come together in one toast, in the chosen words',
    async (_case, word, error, shownBy, counted, description) => {
      const { downloads } = await start();
      for (let n = 1; n <= 30; n += 1) downloads.getState().addDownload(record(n, { status: 'downloading' }));
      fake.emitBatch(Array.from({ length: 30 }, (_, n) => status(n + 1, word, error)));
      await settle();
      const shown = shownBy.mock.calls as unknown as Array<[string, { id?: string; description?: string }]>;
      expect(shown).toHaveLength(30);
      expect(new Set(shown.map(([, options]) => options.id)).size).toBe(1);
      expect(shown.at(-1)?.[0]).toBe(counted);
      expect(shown.at(-1)?.[1].description).toBe(description);
    },
  );

  it('notifies of downloads that end together while the window is hidden once, then once with their count', async () => {
    vi.useFakeTimers();
    const hidden = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    try {
      const { downloads } = await start();
      for (let n = 1; n <= 12; n += 1) downloads.getState().addDownload(record(n, { status: 'downloading' }));
      for (let n = 1; n <= 12; n += 1) {
        fake.emitBatch([status(n, 'completed')]);
        await vi.advanceTimersByTimeAsync(1000);
      }
      expect(fake.callsOf('host:notification.send')).toEqual([{ title: 'Download complete', body: fixture?.filename }]);
      const { NotificationBurstQuietMs } = await import('@/features/backend-events/notifications');
      await vi.advanceTimersByTimeAsync(NotificationBurstQuietMs);
      expect(fake.callsOf('host:notification.send')).toEqual([
        { title: 'Download complete', body: fixture?.filename },
        { title: '12 downloads complete', body: '' },
      ]);
    } finally {
      hidden.mockRestore();
      vi.useRealTimers();
    }
  });

  it('applies the progress of one delivered batch as one store change, before a status event that follows it', async () => {
    const { downloads } = await start();
    downloads.getState().addDownload(record(1, { status: 'downloading', size: 100 }));
    const changes = vi.fn();
    const unsubscribe = downloads.subscribe(changes);
    const progress = (bytes: number) =>
      [
        'download-progress',
        { type: 'DownloadProgress', payload: { id: idOf(1), downloaded: bytes, total: 100, speed: 9, eta: 1 } },
      ] as [string, unknown];
    fake.emitBatch([progress(10), progress(20), progress(30)]);
    await settle();
    expect(changes).toHaveBeenCalledOnce();
    fake.emitBatch([progress(40), status(1, 'paused')]);
    await settle();
    unsubscribe();
    expect(downloads.getState().downloads.get(idOf(1))).toMatchObject({ status: 'paused', downloaded: 40, speed: 0 });
    expect(downloads.getState().live.size).toBe(0);
  });

  it('ignores every event once stopped, also one already delivered in the same batch', async () => {
    const { downloads } = await start();
    fake.emitBatch([['download-added', { type: 'DownloadAdded', payload: { download: record(1) } }]]);
    stop();
    fake.emitBatch([['download-added', { type: 'DownloadAdded', payload: { download: record(2) } }]]);
    expect([...downloads.getState().downloads.keys()]).toEqual([idOf(1)]);
  });
});

describe('link intake', () => {
  const url = 'https://files.example.com/a.iso';
  it.each<[string, unknown, { links: string[]; cookies: string | null; media: unknown }]>([
    ['a deep link', url, { links: [url], cookies: null, media: null }],
    ['null', null, { links: [], cookies: null, media: null }],
    [
      'an extension object',
      { url, referrer: null, cookies: 'sid=1', media_protocol: null },
      { links: [url], cookies: 'sid=1', media: null },
    ],
    [
      'a direct medium',
      { url, referrer: 'https://r.example', media_protocol: 'direct', media_master_url: url },
      { links: [url], cookies: null, media: null },
    ],
    [
      'a stream without a master link',
      {
        url,
        referrer: 'https://r.example',
        media_protocol: 'dash',
        media_master_url: '',
        media_page_title: 'Talk',
        variant_index: 2,
      },
      {
        links: [url],
        cookies: null,
        media: {
          protocol: 'dash',
          master_url: url,
          page_title: 'Talk',
          variant_index: 2,
          referrer: 'https://r.example',
        },
      },
    ],
  ])('%s opens the new-download dialog with its buffers filled', async (_case, payload, expected) => {
    const { ui, intake } = await start();
    fake.emit('show-new-download-dialog', payload);
    expect(ui.getState()).toMatchObject({ showNewDownloadDialog: true, urlIntakeNonce: 1 });
    expect(intake.takeNewDownloadUrls()).toEqual(expected.links);
    expect(intake.takeIntakeCookies()).toBe(expected.cookies);
    expect(intake.takeMediaIntake()).toEqual(expected.media);
  });

  it('sends a batch of one link to the new-download dialog through the batch buffer, and an empty batch nowhere', async () => {
    const { ui, intake } = await start();
    fake.emit('show-batch-download-dialog', []);
    expect(ui.getState().urlIntakeNonce).toBe(0);
    fake.emit('show-batch-download-dialog', [url]);
    expect(ui.getState()).toMatchObject({
      showNewDownloadDialog: true,
      showBatchImportDialog: false,
      urlIntakeNonce: 1,
    });
    expect(intake.takeBatchUrls()).toEqual([url]);
  });
});

describe('notifications', () => {
  it('asks for the permission once per page, and after a refusal never tries again', async () => {
    const { downloads } = await start();
    fake.respond('host:notification.permission', { value: 'denied' });
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    try {
      downloads.getState().addDownload(record(1, { status: 'downloading' }));
      downloads.getState().addDownload(record(2, { status: 'downloading' }));
      fake.emitBatch([status(1, 'failed', 'x'), status(2, 'completed')]);
      await settle();
      await settle();
    } finally {
      Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
    }
    expect(fake.callsOf('host:notification.permission')).toHaveLength(1);
    expect(fake.callsOf('host:notification.send')).toEqual([]);
  });
});

describe('console entries', () => {
  const logRecord = (level: string, message: string, target = 'corvantile::engine') =>
    ['backend-log', { level, message, target, module: 'engine', file: 'engine.cpp', line: 12, fields: { id: 7 } }] as [
      string,
      unknown,
    ];

  it('adds the log records and core errors of one delivered batch as one change, in order', async () => {
    const { ui } = await start();
    const changes = vi.fn();
    const unsubscribe = ui.subscribe(changes);
    fake.emitBatch([
      logRecord('info', 'started'),
      ['core-error', { type: 'Error', payload: { message: 'disk full', context: 'writer' } }],
      logRecord('debug', 'segment 2', ''),
    ]);
    await settle();
    unsubscribe();
    expect(changes).toHaveBeenCalledOnce();
    expect(ui.getState().consoleLogs.map(({ level, message, data }) => [level, message, data])).toEqual([
      ['info', '[corvantile::engine] started', { module: 'engine', file: 'engine.cpp', line: 12, fields: { id: 7 } }],
      ['error', 'disk full (writer)', { context: 'writer' }],
      ['debug', 'segment 2', { module: 'engine', file: 'engine.cpp', line: 12, fields: { id: 7 } }],
    ]);
    fake.emitBatch([logRecord('warn', 'slow')]);
    stop();
    await settle();
    expect(ui.getState().consoleLogs).toHaveLength(3);
  });
});

describe('queue starts and stops', () => {
  const announce = (event: 'queue-started' | 'queue-completed') =>
    fake.emit(event, { type: event === 'queue-started' ? 'QueueStarted' : 'QueueCompleted', payload: { id: queueId } });

  it('one asked for here is said once, by the page, without a notification; one from elsewhere is announced', async () => {
    const { queues } = await start();
    const { startQueue, stopQueue } = await import('@/actions/queue-commands');
    const queue = queues.getState().queues.get(queueId) as Queue;
    // The back end announces the change before it answers the command.
    fake.respond('start_queue', () => {
      announce('queue-started');
      return { value: null };
    });
    fake.respond('stop_queue', () => {
      announce('queue-completed');
      return { value: null };
    });
    await startQueue(queue);
    await stopQueue(queue);
    await settle();
    expect(toasts.success.mock.calls).toEqual([
      ['Started queue "Nightly"', {}],
      ['Stopped queue "Nightly"', {}],
    ]);
    expect(toasts.info).not.toHaveBeenCalled();
    expect(fake.callsOf('host:notification.send')).toEqual([]);

    announce('queue-started');
    await settle();
    expect(toasts.info).toHaveBeenCalledWith('Started queue "Nightly"', {});
    expect(fake.callsOf('host:notification.send')).toHaveLength(1);
  });
});
