import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Download, DownloadStatus } from '@/lib/contract/records';
import { installFakeHost } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

const [fixture] = readFixtures('from-backend/commands').get('get_downloads.answer') as Download[];
const idOf = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

interface Case {
  name: 'pause' | 'resume' | 'cancel';
  report: 'each' | 'count';
  inside: boolean;
  // the statuses of the downloads given, in order; the refused ones by position (1-based)
  from: DownloadStatus[];
  refused: number[];
  // what the list shows once the back end has answered
  after: DownloadStatus[];
  held: number;
  success: string[];
  error: string[];
}

const cases: Array<[string, Case]> = [
  [
    'an accepted pause holds and says so',
    {
      name: 'pause',
      report: 'each',
      inside: true,
      from: ['downloading'],
      refused: [],
      after: ['paused'],
      held: 1,
      success: ['Download paused'],
      error: [],
    },
  ],
  [
    'a refused resume puts the failure back',
    {
      name: 'resume',
      report: 'each',
      inside: true,
      from: ['failed'],
      refused: [1],
      after: ['failed'],
      held: 0,
      success: [],
      error: ['Could not resume the download'],
    },
  ],
  [
    'a refused cancel stays cancelled',
    {
      name: 'cancel',
      report: 'each',
      inside: true,
      from: ['paused'],
      refused: [1],
      after: ['cancelled'],
      held: 0,
      success: [],
      error: ['Could not cancel the download'],
    },
  ],
  [
    'a count tells only the changes that hold',
    {
      name: 'pause',
      report: 'count',
      inside: true,
      from: ['downloading', 'queued', 'pending'],
      refused: [2],
      after: ['paused', 'queued', 'paused'],
      held: 2,
      success: ['Paused 2 download(s)'],
      error: [],
    },
  ],
  [
    'a count of nothing that holds shows nothing',
    {
      name: 'resume',
      report: 'count',
      inside: true,
      from: ['paused', 'paused'],
      refused: [1, 2],
      after: ['paused', 'paused'],
      held: 0,
      success: [],
      error: [],
    },
  ],
  [
    'outside the program only the list changes, told per answer: nothing',
    {
      name: 'pause',
      report: 'each',
      inside: false,
      from: ['downloading'],
      refused: [],
      after: ['paused'],
      held: 1,
      success: [],
      error: [],
    },
  ],
  [
    'outside the program only the list changes, told as a count',
    {
      name: 'cancel',
      report: 'count',
      inside: false,
      from: ['downloading', 'paused'],
      refused: [],
      after: ['cancelled', 'cancelled'],
      held: 2,
      success: ['Stopped 2 download(s)'],
      error: [],
    },
  ],
];

const commands = { pause: 'pause_download', resume: 'resume_download', cancel: 'cancel_download' } as const;
const shown = { pause: 'paused', resume: 'downloading', cancel: 'cancelled' } as const;

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__CORVANTILE_HOST__;
  vi.clearAllMocks();
});

describe('a status change', () => {
  it.each(cases)('%s', async (_case, { name, report, inside, from, refused, after, held, success, error }) => {
    vi.resetModules();
    const { useDownloadsStore } = await import('@/stores/downloads-store');
    const { runStatusChange } = await import('@/actions/status-change');
    from.forEach((status, position) =>
      useDownloadsStore.getState().addDownload({
        ...(fixture as Download),
        id: idOf(position + 1),
        status,
        error: status === 'failed' ? 'Connection reset' : null,
      }),
    );
    const statuses = () =>
      from.map((_status, position) => useDownloadsStore.getState().downloads.get(idOf(position + 1))?.status);
    const fake = inside ? installFakeHost(window) : undefined;
    let answer: () => void = () => undefined;
    const answered = new Promise<void>((resolve) => (answer = resolve));
    fake?.respond(commands[name], (args) => ({
      until: answered,
      ...(refused.map(idOf).includes((args as { id: string }).id) ? { error: 'refused' } : { value: null }),
    }));

    const running = runStatusChange(
      from.map((_status, position) => useDownloadsStore.getState().downloads.get(idOf(position + 1)) as Download),
      name,
      report,
    );
    if (fake) {
      // The first download shows its new status while the back end is still asked; the next waits its turn.
      await vi.waitFor(() => expect(fake.callsOf(commands[name])).toHaveLength(1));
      expect(statuses()).toEqual([shown[name], ...from.slice(1)]);
      answer();
    }
    expect(await running).toBe(held);

    expect(statuses()).toEqual(after);
    // A rolled back download has its error again; a changed one has none.
    const errors = from.map(
      (_status, position) => useDownloadsStore.getState().downloads.get(idOf(position + 1))?.error,
    );
    expect(errors).toEqual(after.map((status) => (status === 'failed' ? 'Connection reset' : null)));
    expect(fake?.callsOf(commands[name]) ?? []).toEqual(
      inside ? from.map((_status, position) => ({ id: idOf(position + 1) })) : [],
    );
    expect(toasts.success.mock.calls.map(([text]) => text)).toEqual(success);
    expect(toasts.error.mock.calls.map(([text]) => text)).toEqual(error);
  });
});

describe('a pause or cancel that meets a completed download', () => {
  it.each([
    ['pause', 'paused', 'Paused 1 download(s)'],
    ['cancel', 'cancelled', 'Stopped 1 download(s)'],
  ] as const)('%s leaves it completed and does not count it', async (name, status, toastText) => {
    vi.resetModules();
    const { useDownloadsStore } = await import('@/stores/downloads-store');
    const { runStatusChange } = await import('@/actions/status-change');
    const [first, second, third] = [1, 2, 3].map((n) => {
      useDownloadsStore.getState().addDownload({ ...(fixture as Download), id: idOf(n), status: 'downloading' });
      return useDownloadsStore.getState().downloads.get(idOf(n)) as Download;
    });
    const fake = installFakeHost(window);
    const complete = (id: string) => useDownloadsStore.getState().updateStatus(id, 'completed', null);
    fake.respond(commands[name], (args) => {
      const { id } = args as { id: string };
      // While the first is asked, the second finishes; the third finishes before its own change reaches it.
      if (id === idOf(1)) complete(idOf(2));
      if (id === idOf(3)) complete(idOf(3));
      return { value: null };
    });

    expect(await runStatusChange([first, second, third] as Download[], name, 'count')).toBe(1);

    expect([1, 2, 3].map((n) => useDownloadsStore.getState().downloads.get(idOf(n))?.status)).toEqual([
      status,
      'completed',
      'completed',
    ]);
    expect(fake.callsOf(commands[name])).toEqual([{ id: idOf(1) }, { id: idOf(3) }]);
    expect(toasts.success.mock.calls.map(([text]) => text)).toEqual([toastText]);
  });
});
