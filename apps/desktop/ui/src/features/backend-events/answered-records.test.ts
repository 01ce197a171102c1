// Every command that adds downloads answers with records written when it ran, while the events of those downloads
// travel beside the answer: whatever their order, the list ends up showing what the events told.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Download } from '@/lib/contract/records';
import { defaultQueueId } from '@/lib/default-queue';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

const [fixture] = readFixtures('from-backend/commands').get('get_downloads.answer') as Download[];
const id = '00000000-0000-4000-8000-000000000001';
const segments = [{ index: 0, start: 0, end: 999, downloaded: 0, complete: false }];
const stored: Download = {
  ...(fixture as Download),
  id,
  queue_id: defaultQueueId,
  status: 'queued',
  size: 1000,
  downloaded: 0,
  segments,
  error: null,
};

type Item = [string, unknown];
const added: Item = ['download-added', { type: 'DownloadAdded', payload: { download: stored } }];
const status = (word: string): Item => [
  'download-status',
  { type: 'DownloadStatusChanged', payload: { id, status: word, error: null } },
];
const progress: Item = [
  'download-progress',
  { type: 'DownloadProgress', payload: { id, downloaded: 500, total: 1000, speed: 250, eta: 2 } },
];
const segment: Item = [
  'segment-progress',
  { type: 'SegmentProgress', payload: { downloadId: id, segmentIndex: 0, downloaded: 500 } },
];
const removed: Item = ['download-removed', { type: 'DownloadRemoved', payload: { id } }];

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

// Each adder as the interface runs it, with the command it sends and the answer that command gives.
const adders: Array<[string, string, unknown, () => Promise<void>]> = [
  [
    'the batch started at once',
    'add_downloads_batch',
    [stored],
    async () => {
      const { useBatchSession } = await import('@/features/batch-import/batch-session');
      const { useBatchImportStore } = await import('@/stores/batch-import-store');
      useBatchImportStore.setState({ hideHtmlPages: false, startImmediately: true });
      useBatchSession.setState({
        rows: [{ url: stored.url, info: null, loading: false, error: null, checked: true }],
        folder: '/srv/in',
        queueId: defaultQueueId,
        categoryId: null,
        adding: false,
      });
      await (await import('@/features/batch-import/add-batch')).addSelectedRows();
    },
  ],
  [
    'a new download',
    'add_download',
    stored,
    async () => {
      const { addNewDownload } = await import('@/features/new-download/add-new-download');
      await addNewDownload({
        link: stored.url,
        name: '',
        folder: '/srv/in',
        queueId: defaultQueueId,
        categoryId: null,
        size: null,
        cookies: null,
        media: null,
        startLater: false,
        rememberFolder: false,
      });
    },
  ],
  [
    'a stream',
    'start_media_download',
    stored,
    async () => {
      const { addNewDownload } = await import('@/features/new-download/add-new-download');
      await addNewDownload({
        link: 'https://media.example.com/master.m3u8',
        name: '',
        folder: '/srv/in',
        queueId: defaultQueueId,
        categoryId: null,
        size: null,
        cookies: null,
        media: {
          master_url: 'https://media.example.com/master.m3u8',
          protocol: 'hls',
          variant_index: null,
          page_title: null,
          referrer: null,
        },
        startLater: false,
        rememberFolder: false,
      });
    },
  ],
  [
    'an imported entry',
    'add_download',
    stored,
    async () => {
      fake.respond('host:dialog.open', { value: ['/home/tester/export.json'] });
      fake.respond('host:fs.read_text', {
        value: JSON.stringify({ version: 1, downloads: [{ url: stored.url, destination: '/srv/in' }] }),
      });
      await (await import('@/actions/import-data')).importData();
    },
  ],
];

// The events delivered before the answer and after it.
const interleavings: Array<[string, Item[], Item[], 'shown' | 'gone']> = [
  ['every event before the answer', [added, status('pending'), status('downloading'), progress, segment], [], 'shown'],
  ['every event after the answer', [], [added, status('pending'), status('downloading'), progress, segment], 'shown'],
  ['some before and some after', [added, status('pending')], [status('downloading'), progress, segment], 'shown'],
  ['the status before, its "download-added" lost', [status('downloading'), progress, segment], [], 'shown'],
  ['removed before the answer', [added, status('downloading'), removed], [], 'gone'],
];

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('records an adding command answers with', () => {
  describe.each(adders)('%s', (_adder, command, answer, run) => {
    it.each(interleavings)('%s', async (_case, before, after, expected) => {
      const { useDownloadsStore } = await import('@/stores/downloads-store');
      const { selectRecord } = await import('@/stores/downloads-selectors');
      stop = (await import('@/features/backend-events/register-backend-listeners')).registerBackendListeners();
      (await import('@/lib/host/host')).host().ready();
      let answerNow: (value?: unknown) => void = () => undefined;
      fake.respond(command, { value: answer, until: new Promise((resolve) => (answerNow = resolve)) });

      const adding = run();
      await vi.waitFor(() => expect(fake.callsOf(command)).toHaveLength(1), { timeout: 15_000 });
      fake.emitBatch(before);
      answerNow();
      await adding;
      fake.emitBatch(after);
      await settle();

      const shown = selectRecord(useDownloadsStore.getState(), id);
      if (expected === 'gone') {
        expect(shown).toBeUndefined();
        return;
      }
      expect(shown).toMatchObject({ status: 'downloading', downloaded: 500, speed: 250 });
      expect(shown?.segments[0]?.downloaded).toBe(500);
      expect(useDownloadsStore.getState().downloads.size).toBe(1);
    });
  });
});
