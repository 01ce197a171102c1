import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { act, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '@/i18n/i18n';
import { toast } from '@/actions/toast';
import { Sidebar } from '@/features/sidebar/sidebar';
import type { Download, Queue } from '@/lib/contract/records';
import { defaultQueue, defaultQueueId } from '@/lib/default-queue';
import { useCategoriesStore } from '@/stores/categories-store';
import type { DownloadRecord } from '@/stores/download-record';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';
import { useUiStore } from '@/stores/ui-store';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';
import { user } from '@/testing/user';

const [template] = readFixtures('from-backend/commands').get('get_downloads.answer') as Download[];
const nightly: Queue = { ...defaultQueue(), id: '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30', name: 'Nightly' };

function download(id: string, changes: Partial<DownloadRecord>): DownloadRecord {
  return { ...(template as Download), id, ...changes };
}

let fake: FakeHostControl;

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  fake = installFakeHost(window);
  useQueuesStore.setState({
    queues: new Map([
      [defaultQueueId, defaultQueue()],
      [nightly.id, nightly],
    ]),
    selectedQueueId: nightly.id,
  });
  useCategoriesStore.getState().resetToDefaults();
  useUiStore.setState({ sidebarCollapsed: false, confirmDialogOpen: false, confirmDialogConfig: null });
  useDownloadsStore.setState({
    live: new Map(),
    downloads: new Map(
      [
        download('a0000000-0000-4000-8000-000000000001', {
          filename: 'night.iso',
          queue_id: nightly.id,
          status: 'downloading',
          size: 200,
          downloaded: 50,
          speed: 1024,
        }),
        download('a0000000-0000-4000-8000-000000000002', {
          filename: 'paused.zip',
          queue_id: nightly.id,
          status: 'paused',
          size: 0,
          downloaded: 0,
        }),
        download('a0000000-0000-4000-8000-000000000003', { filename: 'done.iso', status: 'completed', speed: 4096 }),
      ].map((record) => [record.id, record]),
    ),
  });
});
afterEach(() => {
  delete window.__CORVANTILE_HOST__;
});

// A row and its "more" button share the display name as their accessible name; the row comes first.
const row = (name: string) => screen.getAllByRole('button', { name })[0] as HTMLElement;
const moreButton = (name: string) => within(row(name)).getByRole('button', { name });

const confirmPending = () => act(async () => useUiStore.getState().confirmDialogConfig?.onConfirm());

describe('deleting a queue from the sidebar', () => {
  it('asks first, and only once the back end deleted it removes the queue and moves its downloads to the default queue', async () => {
    render(<Sidebar />);
    await user.pointer({ keys: '[MouseRight]', target: row('Nightly') });
    await user.click(await screen.findByRole('menuitem', { name: 'Delete queue' }));
    expect(useUiStore.getState().confirmDialogConfig?.description).toBe(
      'Delete the queue "Nightly"? Its downloads move to the default queue.',
    );
    expect(fake.callsOf('delete_queue')).toEqual([]);
    await confirmPending();
    expect(fake.callsOf('delete_queue')).toEqual([{ id: nightly.id }]);
    expect([...useQueuesStore.getState().queues.keys()]).toEqual([defaultQueueId]);
    expect(useQueuesStore.getState().selectedQueueId).toBeNull();
    expect([...useDownloadsStore.getState().downloads.values()].map((record) => record.queue_id)).toEqual([
      defaultQueueId,
      defaultQueueId,
      defaultQueueId,
    ]);
  });

  it('changes nothing and tells the user when the back end refuses', async () => {
    const error = vi.spyOn(toast, 'error');
    fake.respond('delete_queue', { error: 'Queue not found' });
    render(<Sidebar />);
    await user.click(moreButton('Nightly'));
    await user.click(await screen.findByRole('menuitem', { name: 'Delete queue' }));
    await confirmPending();
    expect(error).toHaveBeenCalledWith('Could not delete the queue');
    expect(useQueuesStore.getState().queues.has(nightly.id)).toBe(true);
    expect(useDownloadsStore.getState().downloads.get('a0000000-0000-4000-8000-000000000001')?.queue_id).toBe(
      nightly.id,
    );
  });

  it('offers no delete for the default queue', async () => {
    render(<Sidebar />);
    await user.pointer({ keys: '[MouseRight]', target: row('Default') });
    const menu = await screen.findByRole('menu');
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((item) => item.textContent),
    ).toEqual(['Start all', 'Pause all', 'Edit queue', 'Change color']);
  });
});

describe('opening the queue editor from the sidebar', () => {
  it.each([['Edit queue'], ['Change color']])(
    '%s opens it on that queue, and Add queue opens it empty',
    async (item) => {
      useUiStore.setState({ queueEditor: null });
      render(<Sidebar />);
      await user.pointer({ keys: '[MouseRight]', target: row('Nightly') });
      await user.click(await screen.findByRole('menuitem', { name: item }));
      expect(useUiStore.getState().queueEditor).toEqual({ queueId: nightly.id });
      await user.click(screen.getByRole('button', { name: 'Add queue' }));
      expect(useUiStore.getState().queueEditor).toEqual({ queueId: null });
      expect(useUiStore.getState().showQueueManagerDialog).toBe(false);
    },
  );
});

describe('the category section', () => {
  it('asks before deleting a category, and deleting the selected one selects all categories', async () => {
    useCategoriesStore.getState().setSelectedCategory('00000000-0000-0000-0000-000000000002');
    render(<Sidebar />);
    await user.click(moreButton('Videos'));
    await user.click(await screen.findByRole('menuitem', { name: 'Delete category' }));
    expect(useCategoriesStore.getState().categories.size).toBe(6);
    expect(row('Videos').getAttribute('aria-current')).toBe('page');
    await confirmPending();
    expect(screen.queryByRole('button', { name: 'Videos' })).toBeNull();
    expect(row('All categories').getAttribute('aria-current')).toBe('page');
  });

  it('marks queue and category rows as drop targets by id', () => {
    const { container } = render(<Sidebar />);
    const targets = [...container.querySelectorAll('[data-row-drop]')].map((element) =>
      element.getAttribute('data-row-drop'),
    );
    expect(targets).toEqual([
      `queue:${defaultQueueId}`,
      `queue:${nightly.id}`,
      ...[...useCategoriesStore.getState().categories.keys()].map((id) => `category:${id}`),
    ]);
  });
});

describe('running downloads and the network total', () => {
  it('lists only the downloads that are downloading, with their progress, and sums their speeds', () => {
    render(<Sidebar />);
    const entries = screen.getAllByTestId('active-download');
    expect(entries.map((entry) => entry.textContent)).toEqual(['night.iso25%1 KB/s']);
    expect(screen.getByRole('button', { name: /Active/ }).textContent).toContain('1');
    expect(screen.getByTestId('sidebar-network').title).toBe('Network: 1 KB/s');
    // A pause (one or a bulk pause of many) takes the download out of the section.
    act(() => useDownloadsStore.getState().updateStatus('a0000000-0000-4000-8000-000000000001', 'paused', null));
    expect(screen.queryAllByTestId('active-download')).toEqual([]);
    expect(screen.queryByText('Active')).toBeNull();
  });

  it('puts a running download back when the back end refuses to pause it, and leaves a cancelled one cancelled', async () => {
    const error = vi.spyOn(toast, 'error');
    fake.respond('pause_download', { error: 'busy' });
    fake.respond('cancel_download', { error: 'busy' });
    render(<Sidebar />);
    await user.click(within(screen.getByTestId('active-download')).getByRole('button', { name: 'Pause' }));
    expect(useDownloadsStore.getState().downloads.get('a0000000-0000-4000-8000-000000000001')?.status).toBe(
      'downloading',
    );
    await user.click(within(screen.getByTestId('active-download')).getByRole('button', { name: 'Cancel' }));
    expect(useDownloadsStore.getState().downloads.get('a0000000-0000-4000-8000-000000000001')?.status).toBe(
      'cancelled',
    );
    expect(error.mock.calls).toEqual([['Could not pause the download'], ['Could not cancel the download']]);
    expect(screen.queryAllByTestId('active-download')).toEqual([]);
  });

  it('drops the section, header included, when nothing runs, and the total reads 0 B/s', () => {
    useDownloadsStore.setState({ downloads: new Map() });
    render(<Sidebar />);
    expect(screen.queryByText('Active')).toBeNull();
    expect(screen.getByTestId('sidebar-network').textContent).toContain('0 B/s');
  });
});

it('collapsed, shows no headers, no add rows and no menu buttons, yet a right click still opens a row menu', async () => {
  useUiStore.setState({ sidebarCollapsed: true });
  render(<Sidebar />);
  expect(screen.queryByText('Queues')).toBeNull();
  expect(screen.queryByRole('button', { name: 'Add queue' })).toBeNull();
  expect(screen.queryByRole('button', { name: 'Add category' })).toBeNull();
  expect(screen.queryAllByTestId('active-download')).toEqual([]);
  expect(document.querySelectorAll('[aria-haspopup="menu"]')).toHaveLength(0);
  await user.pointer({ keys: '[MouseRight]', target: row('Music') });
  expect(await screen.findByRole('menuitem', { name: 'Open folder' })).toBeTruthy();
});

describe('the header', () => {
  // The desktop's icon (packaging/linux/icons) is the one the window shows, wide or collapsed.
  it.each([false, true])('shows the application icon (collapsed: %s)', (collapsed) => {
    useUiStore.setState({ sidebarCollapsed: collapsed });
    const { container } = render(<Sidebar />);
    const source = container.querySelector('header img')?.getAttribute('src') ?? '';
    const [kind, base64] = source.split(',');
    expect(kind).toBe('data:image/svg+xml;base64');
    expect(atob(base64 ?? '')).toBe(
      readFileSync(resolve(process.cwd(), '../../../packaging/linux/icons/com.corvantile.downloader.svg'), 'utf8'),
    );
  });
});
