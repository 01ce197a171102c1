import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '@/i18n/i18n';
import { NewDownloadDialog } from '@/features/new-download/new-download-dialog';
import { probeDelayMs } from '@/features/new-download/use-link-probe';
import type { ProbeResult } from '@/lib/contract/records';
import { defaultQueueId } from '@/lib/default-queue';
import { setIntakeCookies, setMediaIntake, setNewDownloadUrls, type MediaIntake } from '@/lib/link-intake';
import { useCategoriesStore } from '@/stores/categories-store';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';
import { useSettingsStore } from '@/stores/settings-store';
import { useUiStore } from '@/stores/ui-store';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';

vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

const defaultFolder = '/home/tester/Downloads/Corvantile Downloader';
const musicId = '00000000-0000-0000-0000-000000000001';
const archivesId = '00000000-0000-0000-0000-000000000005';
const addedRecord = readFixtures('from-backend/commands').get('add_download.answer');

// The fake back end names each link by its last part; links on slow.example answer after 1 s.
function probeAnswer(url: string): ProbeResult {
  const filename = url.slice(url.lastIndexOf('/') + 1);
  if (url === 'abc')
    return {
      url,
      final_url: null,
      filename: '',
      size: null,
      content_type: null,
      resumable: false,
      error: 'Invalid URL',
      requires_auth: false,
    };
  return {
    url,
    final_url: `${url}?mirror`,
    filename,
    size: 1536,
    content_type: null,
    resumable: true,
    error: null,
    requires_auth: url.includes('private'),
  };
}

let fake: FakeHostControl;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  fake = installFakeHost(window);
  fake.respond('probe_links', (args) => {
    const [url = ''] = (args as { urls: string[] }).urls;
    return { value: [probeAnswer(url)], delayMs: url.includes('slow.example') ? 1000 : 0 };
  });
  fake.respond('add_download', { value: addedRecord });
  fake.respond('start_media_download', { value: addedRecord });
  useCategoriesStore.getState().resetToDefaults();
  useQueuesStore.setState({ selectedQueueId: null });
  useDownloadsStore.setState({ downloads: new Map() });
});
afterEach(() => {
  act(() => useUiStore.setState({ showNewDownloadDialog: false }));
  delete window.__CORVANTILE_HOST__;
  vi.useRealTimers();
});

function intake(link: string | null, media: MediaIntake | null = null, cookies: string | null = null): void {
  setNewDownloadUrls(link === null ? [] : [link]);
  setIntakeCookies(cookies);
  setMediaIntake(media);
  act(() => useUiStore.getState().routeUrlIntake(1));
}

async function open(link: string | null = null, media: MediaIntake | null = null, cookies: string | null = null) {
  render(<NewDownloadDialog />);
  intake(link, media, cookies);
  await wait(0);
}

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const field = (id: string) => document.getElementById(id) as HTMLInputElement;
const type = (id: string, text: string) => fireEvent.change(field(id), { target: { value: text } });
const probedUrls = () => (fake.callsOf('probe_links') as Array<{ urls: string[] }>).map((args) => args.urls);
const shownName = () => screen.queryByTestId('file-panel')?.querySelector('.truncate')?.textContent ?? null;

type Step =
  { type: string } | { wait: number } | { intake: string } | { check: { probed?: string[][]; name?: string | null } };

describe('probing the link', () => {
  it.each<[string, Step[]]>([
    [
      'a burst of keys gives one probe, 500 ms after the last key, of the text as typed',
      [
        { type: 'h' },
        { wait: 100 },
        { type: 'https://a.example/x' },
        { wait: 100 },
        { type: ' https://a.example/x.zip ' },
        { wait: probeDelayMs - 1 },
        { check: { probed: [] } },
        { wait: 1 },
        { check: { probed: [[' https://a.example/x.zip ']], name: 'x.zip ' } },
      ],
    ],
    [
      'clearing the link before the timer fires sends nothing',
      [
        { type: 'https://a.example/x.zip' },
        { wait: 400 },
        { type: '' },
        { wait: 1000 },
        { check: { probed: [], name: null } },
      ],
    ],
    [
      'a link changed while its probe runs: the late answer changes nothing',
      [
        { type: 'https://slow.example/old.zip' },
        { wait: probeDelayMs },
        { check: { probed: [['https://slow.example/old.zip']] } },
        { type: 'https://a.example/new.mp3' },
        { wait: probeDelayMs },
        { check: { name: 'new.mp3' } },
        { wait: 1000 },
        { check: { probed: [['https://slow.example/old.zip'], ['https://a.example/new.mp3']], name: 'new.mp3' } },
      ],
    ],
    [
      'a link cleared while its probe runs: the late answer shows nothing',
      [
        { type: 'https://slow.example/old.zip' },
        { wait: probeDelayMs + 10 },
        { type: '' },
        { wait: 2000 },
        { check: { name: null } },
      ],
    ],
    [
      'a new intake while a probe runs: the late answer changes nothing',
      [
        { type: 'https://slow.example/old.zip' },
        { wait: probeDelayMs + 10 },
        { intake: 'https://b.example/next.mp3' },
        { wait: 2000 },
        { check: { probed: [['https://slow.example/old.zip'], ['https://b.example/next.mp3']], name: 'next.mp3' } },
      ],
    ],
  ])('%s', async (_case, steps) => {
    await open();
    for (const step of steps) {
      if ('type' in step) type('url', step.type);
      else if ('wait' in step) await wait(step.wait);
      else if ('intake' in step) intake(step.intake);
      else {
        if (step.check.probed) expect(probedUrls()).toEqual(step.check.probed);
        if (step.check.name !== undefined) expect(shownName()).toBe(step.check.name);
      }
    }
    // Whatever came late, the category follows the name on view.
    const category = useCategoriesStore.getState().categories.get(musicId);
    expect(screen.getByRole('combobox', { name: /Category/ }).textContent).toContain(
      shownName()?.endsWith('.mp3') ? category?.name : 'No category',
    );
  });

  it('shows an invalid link as such with the start refused, and a failed call shows the catalogue text', async () => {
    await open('abc');
    expect(screen.getByRole('button', { name: 'Start download' }).hasAttribute('disabled')).toBe(true);
    await wait(probeDelayMs);
    expect(screen.getByText('This is not a valid web link')).toBeTruthy();
    expect(screen.queryByTestId('file-panel')).toBeNull();
    expect(screen.getByRole('button', { name: 'Start download' }).hasAttribute('disabled')).toBe(true);
    fake.respondOnce('probe_links', { error: 'Core not initialized' });
    type('url', 'https://a.example/x.zip');
    expect(screen.getByRole('button', { name: 'Start download' }).hasAttribute('disabled')).toBe(false);
    await wait(probeDelayMs);
    expect(screen.getByText('Could not check the URL')).toBeTruthy();
  });

  it('shows an error status as that error, with no tick and no file', async () => {
    const link = 'https://a.example/missing.zip';
    fake.respondOnce('probe_links', {
      value: [
        {
          url: link,
          final_url: null,
          filename: 'unknown',
          size: null,
          content_type: null,
          resumable: false,
          error: 'Server error: 404 - Not Found',
          requires_auth: false,
        },
      ],
    });
    await open(link);
    await wait(probeDelayMs);
    expect(screen.getByText('The server answered 404')).toBeTruthy();
    expect(document.querySelector('[data-probe-status="probed"]')).toBeNull();
    expect(document.querySelector('[data-probe-status="error"]')).not.toBeNull();
    expect(screen.queryByTestId('file-panel')).toBeNull();
    expect(screen.getByRole('combobox', { name: /Category/ }).textContent).toContain('No category');
  });

  it('shows the login demand with a way to the saved logins, over this dialog', async () => {
    await open('https://a.example/private/report.pdf');
    await wait(probeDelayMs);
    fireEvent.click(screen.getByRole('button', { name: 'Saved logins' }));
    expect(useUiStore.getState()).toMatchObject({ showSettingsDialog: true, showNewDownloadDialog: true });
  });
});

describe('category and folder', () => {
  it('a detected category replaces the earlier one and its folder, but never a folder typed by hand', async () => {
    await open('https://a.example/song.mp3');
    expect(field('destination').value).toBe(defaultFolder);
    await wait(probeDelayMs);
    expect(field('destination').value).toBe(`${defaultFolder}/Music`);
    type('url', 'https://a.example/backup.tar.gz');
    await wait(probeDelayMs);
    expect(field('destination').value).toBe(`${defaultFolder}/Archives`);
    expect(screen.getByRole('combobox', { name: /Category/ }).textContent).toContain('Archives');
    expect(document.getElementById('remember-path')).toBeNull();

    type('destination', '/srv/mine');
    type('url', 'https://a.example/song.mp3');
    await wait(probeDelayMs);
    expect(field('destination').value).toBe('/srv/mine');
    expect(screen.getByRole('combobox', { name: /Category/ }).textContent).toContain('Music');
    expect(screen.getByText('Remember this path for Music')).toBeTruthy();
    expect(useCategoriesStore.getState().categories.has(archivesId)).toBe(true);
  });

  it('a second intake replaces link, name, folder, category and queue, and is probed anew', async () => {
    const nightlyId = '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30';
    useQueuesStore.setState({ selectedQueueId: nightlyId });
    await open('https://a.example/song.mp3');
    await wait(probeDelayMs);
    type('destination', '/srv/mine');
    fireEvent.click(screen.getByRole('button', { name: 'Rename' }));
    type('custom-filename', 'mine.mp3');
    useQueuesStore.setState({ selectedQueueId: null });
    intake('https://b.example/notes.txt');
    await wait(0);
    expect(field('url').value).toBe('https://b.example/notes.txt');
    expect(field('destination').value).toBe(defaultFolder);
    expect(document.getElementById('custom-filename')).toBeNull();
    expect(shownName()).toBeNull();
    expect(screen.getByRole('combobox', { name: 'Queue' }).textContent).toContain('Default');
    await wait(probeDelayMs);
    expect(shownName()).toBe('notes.txt');
    expect(field('destination').value).toBe(`${defaultFolder}/Documents`);
  });
});

describe('the folder proposed after an earlier download', () => {
  const remember = (on: boolean) =>
    useSettingsStore.setState((state) => ({ settings: { ...state.settings, remember_last_path: on } }));
  afterEach(() => remember(true));

  // A category's own folder comes first either way; the setting decides between the last folder and the default
  // one (with the category's name).
  it.each([
    ['on', true, ['/srv/isos', '/srv/isos', '/srv/archives']],
    ['off', false, [defaultFolder, `${defaultFolder}/Music`, '/srv/archives']],
  ])('with "Remember last used path" %s', async (_case, on, [plain, music, archives]) => {
    remember(on);
    useCategoriesStore.getState().updateCategory(archivesId, { customPath: '/srv/archives' });
    await open('https://a.example/disk.iso');
    type('destination', '/srv/isos');
    fireEvent.click(screen.getByRole('button', { name: 'Download later' }));
    await wait(0);
    intake('https://a.example/other.iso');
    await wait(0);
    expect(field('destination').value).toBe(plain);
    type('url', 'https://a.example/song.mp3');
    await wait(probeDelayMs);
    expect(field('destination').value).toBe(music);
    type('url', 'https://a.example/backup.tar.gz');
    await wait(probeDelayMs);
    expect(field('destination').value).toBe(archives);
  });
});

describe('adding from the dialog', () => {
  it('Enter in a field adds nothing', async () => {
    await open('https://a.example/x.zip');
    await wait(probeDelayMs);
    for (const id of ['url', 'destination']) fireEvent.keyDown(field(id), { key: 'Enter' });
    expect(
      fake.calls.filter((call) => call.command.startsWith('add_') || call.command === 'start_media_download'),
    ).toEqual([]);
    expect(useUiStore.getState().showNewDownloadDialog).toBe(true);
  });

  it('a renamed download keeps its name over later probes and is sent under it', async () => {
    await open('https://a.example/x.zip', null, 'sid=1');
    await wait(probeDelayMs);
    fireEvent.click(screen.getByRole('button', { name: 'Rename' }));
    type('custom-filename', 'y.zip');
    type('url', 'https://a.example/z.zip');
    await wait(probeDelayMs);
    expect(screen.getByText('Original: z.zip')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Download later' }));
    await wait(0);
    expect(fake.callsOf('add_download')).toEqual([
      {
        url: 'https://a.example/z.zip',
        destination: `${defaultFolder}/Archives`,
        queue_id: defaultQueueId,
        category_id: archivesId,
        probed_info: { filename: 'y.zip', size: 1536 },
        start_later: true,
        cookies: 'sid=1',
      },
    ]);
  });

  it('a link that came with a stream hides folder, queue and category and is sent as a stream', async () => {
    const stream: MediaIntake = {
      protocol: 'hls',
      master_url: 'https://media.example.com/master.m3u8',
      page_title: 'My: Video?',
      variant_index: 1,
      referrer: null,
    };
    await open('https://media.example.com/master.m3u8', stream, 'sid=9');
    await wait(probeDelayMs);
    expect(shownName()).toBe('My_ Video_.mp4');
    expect(document.getElementById('destination')).toBeNull();
    expect(screen.queryByRole('combobox')).toBeNull();
    expect(screen.getByTestId('stream-destination').textContent).toContain(defaultFolder);
    fireEvent.click(screen.getByRole('button', { name: 'Start download' }));
    await wait(0);
    expect(fake.callsOf('add_download')).toEqual([]);
    expect(fake.callsOf('start_media_download')).toEqual([
      {
        master_url: 'https://media.example.com/master.m3u8',
        protocol: 'hls',
        variant_index: 1,
        filename: 'My_ Video_.mp4',
        page_title: 'My: Video?',
        cookies: 'sid=9',
        referrer: null,
        start_later: false,
      },
    ]);
  });

  it('a typed streaming link goes through add_download', async () => {
    await open();
    type('url', 'https://media.example.com/master.m3u8');
    await wait(probeDelayMs);
    expect(shownName()).toBe('video.mp4');
    fireEvent.click(screen.getByRole('button', { name: 'Start download' }));
    await wait(0);
    expect(fake.callsOf('start_media_download')).toEqual([]);
    expect(fake.callsOf('add_download')).toMatchObject([
      { url: 'https://media.example.com/master.m3u8', probed_info: { filename: 'video.mp4' } },
    ]);
  });
});

describe('choosing the folder', () => {
  it.each<[string, string, Record<string, unknown>]>([
    [
      'the picker starts in the folder shown',
      '/srv/films',
      { directory: true, multiple: false, default_path: '/srv/films' },
    ],
    ['a folder under "~" leaves the start to the picker', '~/films', { directory: true, multiple: false }],
  ])('%s; the chosen folder counts as set by hand', async (_case, typed, sent) => {
    fake.respond('host:dialog.open', { value: ['/srv/chosen'] });
    await open('https://a.example/song.mp3');
    type('destination', typed);
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await wait(0);
    expect(fake.callsOf('host:dialog.open')).toEqual([sent]);
    expect(field('destination').value).toBe('/srv/chosen');
    await wait(probeDelayMs);
    expect(field('destination').value).toBe('/srv/chosen');
    expect(screen.getByText('Remember this path for Music')).toBeTruthy();
  });

  it('a cancelled picker changes nothing, and outside the desktop program Browse says it needs it', async () => {
    const { toast } = await import('sonner');
    fake.respond('host:dialog.open', { value: [] });
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await wait(0);
    expect(field('destination').value).toBe(defaultFolder);
    delete window.__CORVANTILE_HOST__;
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    expect(toast.error).toHaveBeenCalledWith('Browse is available only in the desktop app', {});
  });
});
