import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '@/i18n/i18n';
import { DownloadDetails } from '@/features/details/download-info-dialog';
import type { Download, DownloadStatus } from '@/lib/contract/records';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useUiStore } from '@/stores/ui-store';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

const fixture = (readFixtures('from-backend/commands').get('get_downloads.answer') as Download[])[0] as Download;
const id = '7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45';
const oldFolder = '/home/tester/Downloads';
const newFolder = '/home/tester/ISOs';
// The largest 64-bit value as the back end writes it for a segment of unknown end, as JSON reads it.
const biggestU64 = 2 ** 64;

class NoResize {
  observe() {}
  unobserve() {}
  disconnect() {}
}

let fake: FakeHostControl;
beforeEach(() => {
  vi.stubGlobal('ResizeObserver', NoResize);
  fake = installFakeHost(window);
  useUiStore.setState({ detailsDownloadId: null });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__CORVANTILE_HOST__;
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.clearAllMocks();
});

function openDetails(changes: Partial<Download>) {
  useDownloadsStore.setState({ downloads: new Map(), live: new Map() });
  useDownloadsStore
    .getState()
    .addDownload({ ...fixture, id, destination: oldFolder, error: null, segments: [], ...changes });
  render(<DownloadDetails />);
  act(() => useUiStore.getState().openDownloadDetails(id));
}
const stored = () => useDownloadsStore.getState().downloads.get(id);
const locationField = () => screen.queryByRole('textbox', { name: 'Save location' }) as HTMLInputElement | null;

async function saveFolder(folder: string) {
  fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
  fireEvent.change(locationField() as HTMLInputElement, { target: { value: folder } });
  fireEvent.submit(locationField() as HTMLInputElement);
  await act(async () => {});
}

describe('the save location', () => {
  it.each<[DownloadStatus, string, unknown, string]>([
    ['completed', 'move_download_file', { id, new_destination: newFolder }, 'File moved.'],
    ['paused', 'update_download', { id, updates: { destination: newFolder } }, 'Destination updated.'],
    ['failed', 'update_download', { id, updates: { destination: newFolder } }, 'Destination updated.'],
  ])('of a %s download is saved with %s', async (status, command, args, message) => {
    openDetails({ status });
    await saveFolder(newFolder);
    expect(
      fake.calls.filter((call) => call.command.endsWith('download') || call.command === 'move_download_file'),
    ).toEqual([{ command, args }]);
    expect(toasts.success).toHaveBeenCalledWith(message, {});
    expect(stored()?.destination).toBe(newFolder);
    expect(locationField()).toBeNull();
    expect(screen.getByTestId('details-location').textContent).toBe(newFolder);
  });

  it.each([
    ['completed', 'Cannot move a running download'],
    ['completed', `A different file already exists: ${newFolder}/${fixture.filename}`],
    ['completed', `Source file not found: ${oldFolder}/${fixture.filename}`],
    ['paused', 'Download not found: 7d2b5c1e'],
  ] as const)('a %s download refused with "%s" keeps the editor and the old folder', async (status, refusal) => {
    openDetails({ status });
    fake.respond(status === 'completed' ? 'move_download_file' : 'update_download', { error: refusal });
    await saveFolder(newFolder);
    expect(toasts.error).toHaveBeenCalledWith(`Could not update the destination: ${refusal}`, {});
    expect(toasts.success).not.toHaveBeenCalled();
    expect(locationField()?.value).toBe(newFolder);
    expect(stored()?.destination).toBe(oldFolder);
  });

  it('sends nothing for an unchanged folder, and Cancel puts the stored folder back', async () => {
    openDetails({ status: 'completed' });
    await saveFolder(oldFolder);
    expect(locationField()).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    fireEvent.change(locationField() as HTMLInputElement, { target: { value: newFolder } });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    expect(locationField()?.value).toBe(oldFolder);
    expect(fake.calls.map((call) => call.command)).not.toContain('move_download_file');
  });

  it('offers no Edit while the download runs', () => {
    openDetails({ status: 'downloading' });
    expect(screen.queryByRole('button', { name: 'Edit' })).toBeNull();
  });
});

describe('the speed limit', () => {
  const thumb = () => screen.getByRole('slider');
  const limitText = () => screen.getByTestId('details-limit-text').textContent;

  it.each<[string, number | null, string, number | null, string]>([
    ['End', null, 'No limit', 10240 * 1024, '10.0 MB/s'],
    ['Home', 512 * 1024, '512 KB/s', null, 'No limit'],
    ['ArrowRight', 1024 * 1024, '1.0 MB/s', 1088 * 1024, '1.1 MB/s'],
    ['ArrowLeft', 100 * 1024, '100 KB/s', 64 * 1024, '64 KB/s'],
  ])('%s from %s sends the new limit once the key sets it', async (key, before, textBefore, after, textAfter) => {
    openDetails({ status: 'paused', speed_limit: before });
    expect(limitText()).toBe(textBefore);
    fireEvent.keyDown(thumb(), { key });
    await act(async () => {});
    expect(fake.callsOf('update_download')).toEqual([{ id, updates: { speed_limit: after } }]);
    expect(stored()?.speed_limit).toBe(after);
    expect(limitText()).toBe(textAfter);
  });

  it('a refused limit puts the old one back in the store and the slider, and says so', async () => {
    openDetails({ status: 'queued', speed_limit: 256 * 1024 });
    fake.respond('update_download', { error: 'Download not found' });
    fireEvent.keyDown(thumb(), { key: 'End' });
    await act(async () => {});
    expect(stored()?.speed_limit).toBe(256 * 1024);
    expect(limitText()).toBe('256 KB/s');
    expect(thumb().getAttribute('aria-valuenow')).toBe('256');
    expect(toasts.error).toHaveBeenCalledWith('Could not change the speed limit', {});
  });

  it.each<DownloadStatus>(['completed', 'failed', 'cancelled'])('is not offered for a %s download', (status) => {
    openDetails({ status });
    expect(screen.queryByRole('slider')).toBeNull();
  });
});

describe('the live statistics', () => {
  it.each<[string, number | null, string, string]>([
    ['a known size', 10 * 1024 * 1024, '1.00 MB/s', '7s'],
    ['no size', null, '1.00 MB/s', 'Calculating…'],
  ])('with %s measure the bytes gained each second', (_case, size, speed, remaining) => {
    vi.useFakeTimers();
    openDetails({ status: 'downloading', size, downloaded: 0 });
    expect(screen.getByTestId('details-speed').textContent).toBe('0 B/s');
    expect(screen.getByTestId('details-remaining').textContent).toBe('Calculating…');
    act(() =>
      useDownloadsStore
        .getState()
        .applyProgress([{ kind: 'download', id, downloaded: 2 * 1024 * 1024, size, speed: 999, eta: 1 }]),
    );
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.getByTestId('details-speed').textContent).toBe('2.00 MB/s');
    act(() =>
      useDownloadsStore
        .getState()
        .applyProgress([{ kind: 'download', id, downloaded: 3 * 1024 * 1024, size, speed: 999, eta: 1 }]),
    );
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.getByTestId('details-speed').textContent).toBe(speed);
    expect(screen.getByTestId('details-remaining').textContent).toBe(remaining);
    expect(screen.getByTestId('details-percent').textContent).toBe(size === null ? '0%' : '30%');
    act(() => useDownloadsStore.getState().updateStatus(id, 'paused', null));
    expect(screen.queryByTestId('details-speed')).toBeNull();
  });

  it.each([
    ['forward', 3600_000],
    ['back', -3600_000],
  ])('keep their second when the system clock is set %s an hour', (_direction, step) => {
    vi.useFakeTimers();
    openDetails({ status: 'downloading', size: null, downloaded: 0 });
    const progress = (downloaded: number) =>
      act(() =>
        useDownloadsStore
          .getState()
          .applyProgress([{ kind: 'download', id, downloaded, size: null, speed: 999, eta: 1 }]),
      );
    progress(1024 * 1024);
    act(() => vi.advanceTimersByTime(1000));
    progress(3 * 1024 * 1024);
    vi.setSystemTime(Date.now() + step);
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.getByTestId('details-speed').textContent).toBe('2.00 MB/s');
  });
});

describe('the details dialog', () => {
  it('shows an open-ended segment as streaming and half full once it has data', () => {
    openDetails({
      status: 'paused',
      size: null,
      segments: [
        { index: 0, start: 0, end: biggestU64, downloaded: 2048, complete: false },
        { index: 1, start: 0, end: 1023, downloaded: 256, complete: false },
      ],
    });
    expect(screen.getByText('Segments (2)')).toBeTruthy();
    const cells = [...screen.getByTestId('details-segment-bar').children] as HTMLElement[];
    expect(cells.map((cell) => (cell.firstElementChild as HTMLElement).style.width)).toEqual(['50%', '25%']);
    expect(cells[0]?.title).toBe('Segment 1: 2 KB / 2 KB (streaming)');
    expect(screen.getByText('2 KB (streaming)')).toBeTruthy();
    expect(screen.getByText('256 B / 1 KB')).toBeTruthy();
  });

  it.each<[DownloadStatus, string, string[]]>([
    ['failed', 'Failed', ['Copy URL', 'Retry']],
    ['completed', 'Completed', ['Copy URL', 'Open file', 'Open folder']],
    ['cancelled', 'cancelled', ['Copy URL']],
  ])('a %s download reads "%s" and offers %j', (status, label, buttons) => {
    openDetails({ status });
    expect(screen.getByTestId('details-status').textContent).toBe(label);
    const footer = screen.getByTestId('details-footer');
    expect([...footer.querySelectorAll('button')].map((button) => button.textContent)).toEqual(buttons);
  });

  it('Retry restarts the download and Open folder shows the file in its folder', async () => {
    openDetails({ status: 'failed' });
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await act(async () => {});
    expect(fake.callsOf('retry_download')).toEqual([{ id }]);
    act(() => useDownloadsStore.getState().updateStatus(id, 'completed', null));
    fireEvent.click(screen.getByRole('button', { name: 'Open folder' }));
    await act(async () => {});
    expect(fake.callsOf('show_in_folder')).toEqual([{ path: `${oldFolder}/${fixture.filename}` }]);
  });

  it('closes through the interface store and leaves the page', () => {
    openDetails({ status: 'paused' });
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(useUiStore.getState().detailsDownloadId).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('in French', () => {
  afterEach(() => i18n.changeLanguage('en'));

  it('writes sizes, speeds and the limit with French units and decimals', async () => {
    await i18n.changeLanguage('fr');
    openDetails({ status: 'downloading', size: 3 * 1024 * 1024, downloaded: 1536 * 1024, speed_limit: 1088 * 1024 });
    expect(screen.getByTestId('details-limit-text').textContent).toBe('1,1 Mo/s');
    expect(screen.getByTestId('details-speed').textContent).toBe('0 o/s');
    const shown = document.body.textContent ?? '';
    expect(shown).toContain('1,5 Mo / 3 Mo');
    expect(shown).not.toMatch(/\d (B|KB|MB)\b/);
  });
});
