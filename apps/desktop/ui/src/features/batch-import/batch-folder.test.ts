import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { addSelectedRows } from '@/features/batch-import/add-batch';
import {
  closeBatchDialog,
  followBatchDialog,
  setFolderByHand,
  useBatchSession,
} from '@/features/batch-import/batch-session';
import { setBatchUrls } from '@/lib/link-intake';
import { useSettingsStore } from '@/stores/settings-store';
import { useUiStore } from '@/stores/ui-store';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';

vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

const defaultFolder = '/home/tester/Downloads/Corvantile Downloader';
const remember = (on: boolean) =>
  useSettingsStore.setState((state) => ({ settings: { ...state.settings, remember_last_path: on } }));

let fake: FakeHostControl;
let stopFollowing: () => void;
beforeEach(() => {
  fake = installFakeHost(window);
  fake.respond('probe_links', { value: [] });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  useUiStore.setState({ showBatchImportDialog: false, urlIntakeNonce: 0 });
  stopFollowing = followBatchDialog();
});
afterEach(() => {
  stopFollowing();
  remember(true);
  delete window.__CORVANTILE_HOST__;
});

async function openWith(links: string[]): Promise<void> {
  setBatchUrls(links);
  useUiStore.getState().routeUrlIntake(links.length);
  await vi.waitFor(() => expect(useBatchSession.getState().folder).not.toBe(''));
}

// Adds the two links to the folder; the back end answers as the script says.
async function addTo(folder: string, answer: { value: unknown[] } | { error: string }): Promise<void> {
  await openWith(['https://a.example/1.iso', 'https://a.example/2.iso']);
  setFolderByHand(folder);
  fake.respond('add_downloads_batch', answer);
  await addSelectedRows();
}

it.each([
  ['on', '/srv/batch', true],
  ['off', defaultFolder, false],
])('with "Remember last used path" %s, the next batch proposes %s', async (_case, proposed, on) => {
  remember(on);
  await addTo('/srv/batch', { value: [] });
  expect(useUiStore.getState().showBatchImportDialog).toBe(false);
  await openWith(['https://a.example/3.iso', 'https://a.example/4.iso']);
  expect(useBatchSession.getState().folder).toBe(proposed);
});

it('a failed add, then Cancel, leaves the remembered folder as it was', async () => {
  await addTo('/srv/first', { value: [] });
  await addTo('/srv/refused', { error: 'disk full' });
  expect(useUiStore.getState().showBatchImportDialog).toBe(true);
  closeBatchDialog();
  await openWith(['https://a.example/5.iso', 'https://a.example/6.iso']);
  expect(useBatchSession.getState().folder).toBe('/srv/first');
});
