import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Download } from '@/lib/contract/records';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';

const toasts = vi.hoisted(() => ({
  success: vi.fn(),
  error: vi.fn(),
  info: vi.fn(),
  loading: vi.fn(() => 'progress'),
  dismiss: vi.fn(),
}));
vi.mock('sonner', () => ({ toast: toasts }));

const [fixture] = readFixtures('from-backend/commands').get('get_downloads.answer') as Download[];
const idOf = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

let fake: FakeHostControl | undefined;

async function withDownloads(count: number) {
  vi.resetModules();
  const downloads = (await import('@/stores/downloads-store')).useDownloadsStore;
  for (let n = 1; n <= count; n += 1)
    downloads
      .getState()
      .addDownload({ ...(fixture as Download), id: idOf(n), status: n === 2 ? 'failed' : 'completed' });
  const actions = await import('@/actions/remove-downloads');
  return { downloads, ...actions };
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__CORVANTILE_HOST__;
  fake = undefined;
  vi.clearAllMocks();
});

describe('bulk removal', () => {
  it('removes in selection order, deletes only the chosen files, and leaves a failed one out of list and count', async () => {
    fake = installFakeHost(window);
    const { downloads, removeSelectedDownloads } = await withDownloads(4);
    fake.respond('delete_download', (args) =>
      (args as { id: string }).id === idOf(3) ? { error: 'Database error: locked' } : { value: null },
    );
    downloads.getState().setSelected([idOf(3), idOf(1), idOf(9), idOf(2)]);
    const result = await removeSelectedDownloads(new Set([idOf(1), idOf(3)]));
    expect(fake.callsOf('delete_download')).toEqual([
      { id: idOf(3), delete_file: true },
      { id: idOf(1), delete_file: true },
      { id: idOf(2), delete_file: false },
    ]);
    expect(result).toEqual({ removed: 2, filesDeleted: 1 });
    expect([...downloads.getState().downloads.keys()]).toEqual([idOf(4)]);
    expect(downloads.getState().selectedIds.size).toBe(0);
    expect(toasts.success).toHaveBeenCalledWith('Removed 2 download(s) and deleted 1 file(s)', {});
    expect(String(vi.mocked(console.error).mock.calls[0]?.[0])).toContain(`Failed to delete download ${idOf(3)}:`);
  });

  it('takes 200 rows off the list at once, shows the work, sends a few commands at a time and tells the failures once', async () => {
    fake = installFakeHost(window);
    const { downloads, removeSelectedDownloads } = await withDownloads(200);
    let underWay = 0;
    let most = 0;
    fake.respond('delete_download', (args) => {
      underWay += 1;
      most = Math.max(most, underWay);
      setTimeout(() => (underWay -= 1), 5);
      const n = Number((args as { id: string }).id.slice(-12));
      return n % 50 === 0 ? { error: 'Database error: locked', delayMs: 5 } : { value: null, delayMs: 5 };
    });
    downloads.getState().selectAll();
    const changes: number[] = [];
    const unsubscribe = downloads.subscribe((state) => changes.push(state.downloads.size));
    const removal = removeSelectedDownloads(new Set());
    expect(downloads.getState().downloads.size).toBe(0);
    expect(toasts.loading).toHaveBeenCalledWith('Removing 200 download(s)…');
    const result = await removal;
    unsubscribe();
    // One change took every row off; the only later one empties the selection.
    expect(changes).toEqual([0, 0]);
    expect(fake.callsOf('delete_download')).toHaveLength(200);
    expect(most).toBeLessThanOrEqual(6);
    expect(result).toEqual({ removed: 196, filesDeleted: 0 });
    expect(toasts.dismiss).toHaveBeenCalledWith('progress');
    expect(toasts.error).toHaveBeenCalledTimes(1);
    expect(toasts.error).toHaveBeenCalledWith('Could not remove 4 download(s)', {
      description: 'Database error: locked',
    });
  });

  it('outside the desktop program removes the records and counts each one', async () => {
    const { downloads, removeSelectedDownloads } = await withDownloads(3);
    downloads.getState().selectAll();
    expect(await removeSelectedDownloads(new Set([idOf(1)]))).toEqual({ removed: 3, filesDeleted: 0 });
    expect(toasts.success).toHaveBeenCalledWith('Removed 3 download(s)', {});
  });
});
