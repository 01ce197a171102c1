import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BatchItem } from '@/features/batch-import/batch-rows';
import {
  editLinks,
  followBatchDialog,
  reprobe,
  startReview,
  useBatchSession,
} from '@/features/batch-import/batch-session';
import { setBatchUrls, setNewDownloadUrls } from '@/lib/link-intake';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';
import { useUiStore } from '@/stores/ui-store';

interface ProbeCall {
  url: string;
  at: number;
  answersAt: number;
}

// Every probe answers after the delay its link names (".../slow-900" after 900 ms, else 100 ms), with a file name
// that says which call of that link answered.
let fake: FakeHostControl;
let probes: ProbeCall[];
let stopFollowing: () => void;

function delayOf(url: string): number {
  return Number(/-(\d+)$/.exec(url)?.[1] ?? 100);
}

beforeEach(() => {
  vi.useFakeTimers();
  fake = installFakeHost(window);
  probes = [];
  fake.respond('probe_links', (args) => {
    const [url = ''] = (args as { urls: string[] }).urls;
    const at = Date.now();
    const delayMs = delayOf(url);
    const call = probes.filter((probe) => probe.url === url).length + 1;
    probes.push({ url, at, answersAt: at + delayMs });
    if (url.includes('broken')) return { error: 'connection refused', delayMs };
    return {
      value: [
        {
          url,
          final_url: null,
          filename: `${url.split('/').pop() ?? ''}#${call}`,
          size: 1000,
          content_type: null,
          resumable: true,
          error: null,
          requires_auth: false,
        },
      ],
      delayMs,
    };
  });
  useUiStore.setState({ showBatchImportDialog: false, urlIntakeNonce: 0 });
  stopFollowing = followBatchDialog();
});
afterEach(() => {
  stopFollowing();
  delete window.__CORVANTILE_HOST__;
  vi.useRealTimers();
});

const rows = () => useBatchSession.getState().rows;
const row = (url: string): BatchItem | undefined => rows().find((item) => item.url === url);

// A call starts only once the one before it has answered.
function expectSerial(): void {
  for (let index = 1; index < probes.length; index += 1) {
    expect(probes[index]?.at).toBeGreaterThanOrEqual(probes[index - 1]?.answersAt ?? Infinity);
  }
}

function openWith(links: string[]): void {
  setBatchUrls(links);
  useUiStore.getState().routeUrlIntake(links.length);
}

const a = 'https://h.example/a-slow-900';
const b = 'https://h.example/b';
const c = 'https://h.example/c-slow-400';

describe('probing the review rows', () => {
  it('probes each link once, in row order, one call at a time, whatever the answers take', async () => {
    openWith([a, b, c]);
    await vi.advanceTimersByTimeAsync(899);
    expect(probes.map((probe) => probe.url)).toEqual([a]);
    await vi.runAllTimersAsync();
    expect(probes.map((probe) => probe.url)).toEqual([a, b, c]);
    expectSerial();
    expect(rows().map((item) => [item.info?.filename, item.loading, item.checked])).toEqual([
      ['a-slow-900#1', false, true],
      ['b#1', false, true],
      ['c-slow-400#1', false, true],
    ]);
  });

  it.each<[string, () => void]>([
    ['closing', () => useUiStore.getState().setShowBatchImportDialog(false)],
    ['a new intake while shown', () => openWith(['https://h.example/other-1', 'https://h.example/other-2'])],
  ])(
    '%s ends the probing: the answer under way is dropped and the old links are not probed again',
    async (_case, end) => {
      openWith([a, b]);
      await vi.advanceTimersByTimeAsync(500);
      end();
      await vi.runAllTimersAsync();
      expect(probes.filter((probe) => probe.url === a || probe.url === b).map((probe) => probe.url)).toEqual([a]);
      expectSerial();
      expect(row(a)?.info ?? null).toBeNull();
    },
  );

  it('a new review waits for the call the old one left running, and that late answer never reaches the new rows', async () => {
    openWith([a, b]);
    await vi.advanceTimersByTimeAsync(300);
    editLinks();
    startReview([a, c]);
    expect(probes).toHaveLength(1);
    await vi.runAllTimersAsync();
    expect(probes.map((probe) => probe.url)).toEqual([a, a, c]);
    expectSerial();
    expect(rows().map((item) => item.info?.filename)).toEqual(['a-slow-900#2', 'c-slow-400#1']);
  });

  it('"Check again" ticks every row again and probes every link anew, after the call under way', async () => {
    openWith([b, 'https://h.example/broken', c]);
    await vi.runAllTimersAsync();
    expect(row('https://h.example/broken')).toMatchObject({ error: 'connection refused', checked: false, info: null });
    useBatchSession.setState({ rows: rows().map((item) => ({ ...item, checked: false })) });
    startReview(rows().map((item) => item.url));
    await vi.advanceTimersByTimeAsync(50);
    reprobe();
    expect(rows().every((item) => item.checked && item.loading && item.error === null && item.info === null)).toBe(
      true,
    );
    await vi.runAllTimersAsync();
    expectSerial();
    expect(probes.map((probe) => probe.url)).toEqual([
      b,
      'https://h.example/broken',
      c,
      b,
      b,
      'https://h.example/broken',
      c,
    ]);
    expect(rows().map((item) => [item.info?.filename ?? null, item.checked])).toEqual([
      ['b#3', true],
      [null, false],
      ['c-slow-400#2', true],
    ]);
  });

  it('a row removed before its turn is still probed, and the answer finds no row', async () => {
    openWith([a, b, c]);
    useBatchSession.setState({ rows: rows().filter((item) => item.url !== b) });
    await vi.runAllTimersAsync();
    expect(probes.map((probe) => probe.url)).toEqual([a, b, c]);
    expect(rows().map((item) => item.url)).toEqual([a, c]);
  });
});

describe('what a probe answer does to its row', () => {
  const url = 'https://h.example/file.iso';
  const answer = {
    url,
    final_url: null,
    filename: 'file.iso',
    size: 42,
    content_type: 'application/x-iso9660-image',
    resumable: true,
    error: null,
    requires_auth: false,
  };
  it.each<[string, { value?: unknown; error?: string }, Partial<BatchItem>]>([
    [
      'an answer fills the row and keeps its tick',
      { value: [answer] },
      { info: answer, loading: false, error: null, checked: true },
    ],
    [
      'an answer with an error unticks the row',
      { value: [{ ...answer, filename: 'unknown', error: 'Invalid URL' }] },
      {
        info: { ...answer, filename: 'unknown', error: 'Invalid URL' },
        loading: false,
        error: 'Invalid URL',
        checked: false,
      },
    ],
    [
      'an empty answer leaves no information and no error',
      { value: [] },
      { info: null, loading: false, error: null, checked: true },
    ],
    [
      'a failed call shows the back end text and unticks',
      { error: 'timed out' },
      { info: null, loading: false, error: 'timed out', checked: false },
    ],
  ])('%s', async (_case, script, expected) => {
    fake.respond('probe_links', script);
    openWith([url, 'https://h.example/next.zip']);
    await vi.runAllTimersAsync();
    expect(row(url)).toEqual({ url, ...expected });
    expect(fake.callsOf('probe_links')).toEqual([{ urls: [url] }, { urls: ['https://h.example/next.zip'] }]);
  });
});

describe('each showing starts afresh', () => {
  it('takes the new-download buffer before the batch buffer, trimmed and without repeats, straight into review', async () => {
    setNewDownloadUrls([' https://h.example/1 ', 'https://h.example/2', 'https://h.example/1']);
    setBatchUrls(['https://h.example/ignored']);
    useUiStore.getState().routeUrlIntake(3);
    expect(useBatchSession.getState()).toMatchObject({
      step: 'review',
      text: 'https://h.example/1\nhttps://h.example/2',
      cursor: 0,
      anchor: null,
    });
    await vi.runAllTimersAsync();
    expect(useBatchSession.getState().folder).toBe('/home/tester/Downloads/Corvantile Downloader');

    useUiStore.getState().setShowBatchImportDialog(false);
    useUiStore.getState().setShowBatchImportDialog(true);
    expect(useBatchSession.getState()).toMatchObject({ step: 'input', text: '', rows: [], cursor: null });
    await vi.runAllTimersAsync();
    expect(probes.map((probe) => probe.url)).toEqual(['https://h.example/1', 'https://h.example/2']);
  });
});
