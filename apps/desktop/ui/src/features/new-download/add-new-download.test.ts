import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '@/i18n/i18n';
import {
  addDownloadArgs,
  addNewDownload,
  mediaDownloadArgs,
  provisionalRecord,
  type NewDownloadRequest,
} from '@/features/new-download/add-new-download';
import { defaultQueueId } from '@/lib/default-queue';
import type { MediaIntake } from '@/lib/link-intake';
import { useCategoriesStore } from '@/stores/categories-store';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';
import { useUiStore } from '@/stores/ui-store';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

const nightlyId = '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30';
const musicId = '00000000-0000-0000-0000-000000000001';
const videosId = '00000000-0000-0000-0000-000000000002';

const request = (changes: Partial<NewDownloadRequest> = {}): NewDownloadRequest => ({
  link: 'https://files.example.com/iso/debian-12.iso',
  name: 'debian-12.iso',
  folder: '/home/tester/Downloads',
  queueId: nightlyId,
  categoryId: null,
  size: 4_194_304,
  cookies: null,
  media: null,
  startLater: false,
  rememberFolder: false,
  ...changes,
});

const media: MediaIntake = {
  protocol: 'hls',
  master_url: 'https://media.example.com/lectures/42/master.m3u8',
  page_title: 'Lecture 42',
  variant_index: 2,
  referrer: 'https://media.example.com/lectures/42',
};

describe('the arguments of add_download', () => {
  it.each<[string, Partial<NewDownloadRequest>, Record<string, unknown>]>([
    [
      'everything known',
      { categoryId: musicId, cookies: 'sid=1', startLater: true },
      {
        url: 'https://files.example.com/iso/debian-12.iso',
        destination: '/home/tester/Downloads',
        queue_id: nightlyId,
        category_id: musicId,
        probed_info: { filename: 'debian-12.iso', size: 4_194_304 },
        start_later: true,
        cookies: 'sid=1',
      },
    ],
    [
      'nothing probed: no category, probe or cookies keys',
      { name: '', size: null, cookies: '' },
      {
        url: 'https://files.example.com/iso/debian-12.iso',
        destination: '/home/tester/Downloads',
        queue_id: nightlyId,
        start_later: false,
      },
    ],
    [
      'no name and a size of 0 leave the probe out',
      { name: '', size: 0 },
      {
        url: 'https://files.example.com/iso/debian-12.iso',
        destination: '/home/tester/Downloads',
        queue_id: nightlyId,
        start_later: false,
      },
    ],
    [
      'a name with a size of 0 sends the 0',
      { size: 0 },
      {
        url: 'https://files.example.com/iso/debian-12.iso',
        destination: '/home/tester/Downloads',
        queue_id: nightlyId,
        probed_info: { filename: 'debian-12.iso', size: 0 },
        start_later: false,
      },
    ],
    [
      'a size without a name',
      { name: '' },
      {
        url: 'https://files.example.com/iso/debian-12.iso',
        destination: '/home/tester/Downloads',
        queue_id: nightlyId,
        probed_info: { size: 4_194_304 },
        start_later: false,
      },
    ],
    [
      'a link of blanks is sent as it is',
      { link: '  ', name: 'x.bin', size: null },
      {
        url: '  ',
        destination: '/home/tester/Downloads',
        queue_id: nightlyId,
        probed_info: { filename: 'x.bin' },
        start_later: false,
      },
    ],
  ])('%s', (_case, changes, expected) => {
    // Strict: a key sent as undefined is not a key left out.
    expect(addDownloadArgs(request(changes))).toStrictEqual(expected);
  });
});

describe('the arguments of start_media_download', () => {
  it.each<[string, Partial<NewDownloadRequest>, Partial<MediaIntake>, Record<string, unknown>]>([
    [
      'the intake decides what is fetched, whatever the link says now',
      { link: 'https://elsewhere.example.com/x', name: 'Lecture 42.ts', cookies: 'sid=2' },
      {},
      {
        master_url: media.master_url,
        protocol: 'hls',
        variant_index: 2,
        filename: 'Lecture 42.ts',
        page_title: 'Lecture 42',
        cookies: 'sid=2',
        referrer: 'https://media.example.com/lectures/42',
        start_later: false,
      },
    ],
    [
      'without a referrer the link stands in when it is another address',
      { link: 'https://media.example.com/watch?v=42' },
      { referrer: '' },
      {
        referrer: 'https://media.example.com/watch?v=42',
      },
    ],
    [
      'and nothing when the link is the playlist itself',
      { link: media.master_url },
      { referrer: null },
      { referrer: null },
    ],
    [
      'empty values are sent as null, and so is a missing variant',
      { name: '', cookies: '', startLater: true },
      { page_title: '', variant_index: null, protocol: 'dash' },
      {
        protocol: 'dash',
        variant_index: null,
        filename: null,
        page_title: null,
        cookies: null,
        start_later: true,
      },
    ],
    ['variant 0 is a variant', {}, { variant_index: 0 }, { variant_index: 0 }],
  ])('%s', (_case, changes, mediaChanges, expected) => {
    const stream = { ...media, ...mediaChanges };
    const args = mediaDownloadArgs(request({ ...changes, media: stream }), stream);
    expect(args).toMatchObject(expected);
    expect(Object.keys(args).sort()).toEqual([
      'cookies',
      'filename',
      'master_url',
      'page_title',
      'protocol',
      'referrer',
      'start_later',
      'variant_index',
    ]);
  });
});

describe('the provisional record', () => {
  it.each<[string, Partial<NewDownloadRequest>, string]>([
    ['the display name', {}, 'debian-12.iso'],
    ['else the text after the link\'s last "/"', { name: '' }, 'debian-12.iso'],
    ['else a placeholder', { name: '', link: 'https://files.example.com/iso/' }, 'downloading...'],
  ])('is named by %s', (_case, changes, filename) => {
    expect(provisionalRecord(request(changes), 'id', new Date()).filename).toBe(filename);
  });

  it('is queued when added for later, pending otherwise, and stamped in UTC with milliseconds', () => {
    const created = new Date(Date.UTC(2026, 11, 14, 20, 5, 7, 9));
    expect(
      provisionalRecord(request({ startLater: true, categoryId: musicId, size: null }), 'id', created),
    ).toMatchObject({
      status: 'queued',
      category_id: musicId,
      size: null,
      final_url: null,
      downloaded: 0,
      segments: [],
      created_at: '2026-12-14T20:05:07.009Z',
    });
    expect(provisionalRecord(request(), 'id', created).status).toBe('pending');
  });
});

describe('adding', () => {
  let fake: FakeHostControl;
  beforeEach(() => {
    fake = installFakeHost(window);
    useDownloadsStore.setState({ downloads: new Map(), filter: 'failed' });
    useQueuesStore.setState({ selectedQueueId: null });
    useCategoriesStore.getState().resetToDefaults();
    useUiStore.setState({ showNewDownloadDialog: true });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    delete window.__CORVANTILE_HOST__;
    vi.restoreAllMocks();
    vi.clearAllMocks();
  });

  const held = () => [...useDownloadsStore.getState().downloads.values()];

  it('shows the download at once and drops the stand-in when the command answers', async () => {
    fake.respond('add_download', { value: null, delayMs: 1 });
    const done = addNewDownload(request({ startLater: true }));
    expect(held()).toMatchObject([{ filename: 'debian-12.iso', status: 'queued', queue_id: nightlyId }]);
    expect(useUiStore.getState().showNewDownloadDialog).toBe(false);
    expect(useDownloadsStore.getState().filter).toBe('all');
    expect(toasts.success).toHaveBeenCalledWith('Download added to the queue', {});
    await done;
    expect(held()).toEqual([]);
    expect(fake.callsOf('add_download')).toHaveLength(1);
  });

  it('sends a stream with start_media_download only', async () => {
    await addNewDownload(request({ media, queueId: defaultQueueId }));
    expect(fake.callsOf('add_download')).toEqual([]);
    expect(fake.callsOf('start_media_download')).toMatchObject([{ master_url: media.master_url, variant_index: 2 }]);
    expect(toasts.success).toHaveBeenCalledWith('Starting download…', {});
  });

  it("removes the stand-in on a refusal and shows the back end's text in the user's words, keeping a remembered folder", async () => {
    fake.respond('add_download', { error: 'Invalid URL: relative URL without a base' });
    await addNewDownload(request({ categoryId: videosId, rememberFolder: true, folder: '/srv/films' }));
    expect(held()).toEqual([]);
    expect(toasts.error).toHaveBeenCalledWith('Could not add the download', {
      description: 'This is not a valid web link',
    });
    expect(console.error).toHaveBeenCalledWith(
      'Backend add_download failed:',
      'Invalid URL: relative URL without a base',
    );
    expect(useCategoriesStore.getState().categories.get(videosId)?.customPath).toBe('/srv/films');
  });

  it('keeps the stand-in as the download outside the desktop program', async () => {
    delete window.__CORVANTILE_HOST__;
    await addNewDownload(request());
    expect(held()).toMatchObject([{ url: 'https://files.example.com/iso/debian-12.iso', status: 'pending' }]);
  });

  it.each<
    [
      string,
      { queue: string | null; category: string | null; downloadCategory: string | null },
      { queue: string | null; category: string | null },
    ]
  >([
    [
      '"All downloads" stays',
      { queue: null, category: null, downloadCategory: musicId },
      { queue: null, category: null },
    ],
    [
      "another queue switches to the download's",
      { queue: defaultQueueId, category: null, downloadCategory: null },
      { queue: nightlyId, category: null },
    ],
    [
      "another category switches to the download's",
      { queue: null, category: musicId, downloadCategory: videosId },
      { queue: null, category: videosId },
    ],
    [
      'a download without a category leaves the category',
      { queue: null, category: musicId, downloadCategory: null },
      { queue: null, category: musicId },
    ],
  ])('the sidebar: %s', async (_case, before, after) => {
    useQueuesStore.setState({ selectedQueueId: before.queue });
    useCategoriesStore.setState({ selectedCategoryId: before.category });
    await addNewDownload(request({ categoryId: before.downloadCategory }));
    expect(useQueuesStore.getState().selectedQueueId).toBe(after.queue);
    expect(useCategoriesStore.getState().selectedCategoryId).toBe(after.category);
  });
});
