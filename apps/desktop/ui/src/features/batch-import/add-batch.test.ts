import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { addSelectedRows } from '@/features/batch-import/add-batch';
import type { BatchItem } from '@/features/batch-import/batch-rows';
import { useBatchSession } from '@/features/batch-import/batch-session';
import type { Download, ProbeResult } from '@/lib/contract/records';
import { defaultQueueId } from '@/lib/default-queue';
import { useBatchImportStore } from '@/stores/batch-import-store';
import { useCategoriesStore } from '@/stores/categories-store';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';
import { useUiStore } from '@/stores/ui-store';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

const [fixture] = readFixtures('from-backend/commands').get('get_downloads.answer') as Download[];
const idOf = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const nightly = '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30';
const music = '00000000-0000-0000-0000-000000000001';

function probed(url: string, changes: Partial<ProbeResult> = {}): ProbeResult {
  return {
    url,
    final_url: null,
    filename: '',
    size: null,
    content_type: null,
    resumable: true,
    error: null,
    requires_auth: false,
    ...changes,
  };
}
const row = (url: string, info: ProbeResult | null, changes: Partial<BatchItem> = {}): BatchItem => ({
  url,
  info,
  loading: false,
  error: null,
  checked: true,
  ...changes,
});

let fake: FakeHostControl;
beforeEach(() => {
  fake = installFakeHost(window);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  useUiStore.setState({ showBatchImportDialog: true });
  useBatchImportStore.setState({ hideHtmlPages: false, startImmediately: false });
  useQueuesStore.setState({ selectedQueueId: null });
  useCategoriesStore.setState({ selectedCategoryId: null });
  useDownloadsStore.setState({ downloads: new Map() });
  useBatchSession.setState({ folder: '/srv/in', queueId: defaultQueueId, categoryId: null, adding: false });
});
afterEach(() => {
  delete window.__CORVANTILE_HOST__;
  vi.clearAllMocks();
});

describe('adding the selected rows in one call', () => {
  it.each<[string, BatchItem, Record<string, unknown>]>([
    [
      'a row without a probe answer goes as its link alone',
      row('https://h.example/a', null),
      { url: 'https://h.example/a' },
    ],
    [
      'a probed row carries its name, size and final link',
      row(
        'https://h.example/b',
        probed('https://h.example/b', { filename: 'b.iso', size: 0, final_url: 'https://cdn.example/b.iso' }),
      ),
      {
        url: 'https://h.example/b',
        probed_info: { filename: 'b.iso', size: 0, final_url: 'https://cdn.example/b.iso' },
      },
    ],
    [
      'empty names and links and an unknown size are left out',
      row('https://h.example/c', probed('https://h.example/c')),
      { url: 'https://h.example/c', probed_info: {} },
    ],
  ])('%s', async (_case, item, expected) => {
    useBatchSession.setState({ rows: [item] });
    fake.respond('add_downloads_batch', { value: [] });
    await addSelectedRows();
    expect(fake.callsOf('add_downloads_batch')).toEqual([
      { downloads: [expected], destination: '/srv/in', queue_id: defaultQueueId, start_immediately: false },
    ]);
  });

  it('sends only ticked, eligible, shown rows in row order, with the queue, category and start choice', async () => {
    useBatchImportStore.setState({ hideHtmlPages: true, startImmediately: true });
    useBatchSession.setState({
      queueId: nightly,
      categoryId: music,
      rows: [
        row('https://h.example/1', null),
        row('https://h.example/2', null, { checked: false }),
        row('https://h.example/3', null, { error: 'Invalid URL' }),
        row('https://h.example/4/', null),
        row('https://h.example/5', null),
      ],
    });
    await addSelectedRows();
    expect(fake.callsOf('add_downloads_batch')).toEqual([
      {
        downloads: [{ url: 'https://h.example/1' }, { url: 'https://h.example/5' }],
        destination: '/srv/in',
        queue_id: nightly,
        category_id: music,
        start_immediately: true,
      },
    ]);
  });

  it.each<[string, boolean, string]>([
    ['counts the records answered, not the links sent', false, 'Added 3 downloads to the queue'],
    ['says they started when they start at once', true, 'Added and started 3 downloads'],
  ])('%s', async (_case, startImmediately, message) => {
    useBatchImportStore.setState({ startImmediately });
    useQueuesStore.setState({ selectedQueueId: defaultQueueId });
    useBatchSession.setState({ queueId: nightly, rows: [1, 2, 3, 4].map((n) => row(`https://h.example/${n}`, null)) });
    fake.respond('add_downloads_batch', { value: [1, 2, 3].map((n) => ({ ...fixture, id: idOf(n) })) });
    await addSelectedRows();
    expect(toasts.success).toHaveBeenCalledWith(message, {});
    expect([...useDownloadsStore.getState().downloads.keys()].sort()).toEqual([idOf(1), idOf(2), idOf(3)]);
    expect(useUiStore.getState().showBatchImportDialog).toBe(false);
    expect(useQueuesStore.getState().selectedQueueId).toBe(nightly);
  });

  it('a refused call keeps the dialog, its rows and choices, and inserts nothing', async () => {
    const rows = [row('https://h.example/1', null)];
    useBatchSession.setState({ rows, categoryId: music });
    fake.respond('add_downloads_batch', { error: 'disk full' });
    await addSelectedRows();
    expect(toasts.error).toHaveBeenCalledWith('Could not add the downloads', {});
    expect(useUiStore.getState().showBatchImportDialog).toBe(true);
    expect(useBatchSession.getState()).toMatchObject({ rows, categoryId: music, folder: '/srv/in', adding: false });
    expect(useDownloadsStore.getState().downloads.size).toBe(0);
  });

  it('without a folder sends nothing and asks for one', async () => {
    useBatchSession.setState({ folder: '', rows: [row('https://h.example/1', null)] });
    await addSelectedRows();
    expect(fake.callsOf('add_downloads_batch')).toEqual([]);
    expect(toasts.error).toHaveBeenCalledWith('Choose a destination', {});
  });

  it('a second click while adding sends nothing more', async () => {
    useBatchSession.setState({ rows: [row('https://h.example/1', null)] });
    fake.respond('add_downloads_batch', { value: [], delayMs: 20 });
    await Promise.all([addSelectedRows(), addSelectedRows()]);
    expect(fake.callsOf('add_downloads_batch')).toHaveLength(1);
  });

  it('a click on the closing dialog after a fast answer sends nothing more', async () => {
    useBatchSession.setState({ rows: [row('https://h.example/1', null)] });
    fake.respond('add_downloads_batch', { value: [] });
    await addSelectedRows();
    expect(useUiStore.getState().showBatchImportDialog).toBe(false);
    await addSelectedRows();
    expect(fake.callsOf('add_downloads_batch')).toHaveLength(1);
  });
});
