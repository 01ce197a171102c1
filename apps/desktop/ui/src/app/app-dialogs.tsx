import { useEffect } from 'react';
import { removeSelectedDownloads } from '@/actions/remove-downloads';
import { NewDownloadDialog } from '@/features/new-download/new-download-dialog';
import { deferredPart, FromFirstOpen } from '@/lib/deferred-part';
import { useCredentialsStore } from '@/stores/credentials-store';
import { useUiStore } from '@/stores/ui-store';

async function confirmBulkRemoval(deleteFileIds: ReadonlySet<string>): Promise<unknown> {
  useUiStore.getState().setShowBulkDeleteDialog(false);
  return removeSelectedDownloads(deleteFileIds);
}

// Each dialog's code is loaded apart from the start-up script, so the first paint never waits for it; but the
// new-download dialog's, which a shortcut opens to be typed into at once.
const batchImport = deferredPart(() =>
  import('@/features/batch-import/batch-import-dialog').then((m) => m.BatchImportDialog),
);
const settings = deferredPart(() => import('@/features/settings/settings-dialog').then((m) => m.SettingsDialog));
const aboutPanel = deferredPart(() => import('@/features/updates/about-panel').then((m) => m.AboutPanel));
const queueManager = deferredPart(() =>
  import('@/features/queues/queue-manager-dialog').then((m) => m.QueueManagerDialog),
);
const queueEditor = deferredPart(() => import('@/features/queues/queue-dialog').then((m) => m.QueueDialog));
const about = deferredPart(() => import('@/features/updates/about-dialog').then((m) => m.AboutDialog));
const confirm = deferredPart(() => import('@/features/removal/confirm-dialog').then((m) => m.ConfirmDialog));
const details = deferredPart(() => import('@/features/details/download-info-dialog').then((m) => m.DownloadDetails));
const credentialPrompt = deferredPart(() =>
  import('@/features/credentials/credential-prompt').then((m) => m.CredentialPrompt),
);
const bulkDelete = deferredPart(() => import('@/features/removal/bulk-delete-dialog').then((m) => m.BulkDeleteDialog));
export const devConsole = deferredPart(() => import('@/features/dev-console/dev-console').then((m) => m.DevConsole));

const everyPart = [
  batchImport,
  settings,
  aboutPanel,
  queueManager,
  queueEditor,
  about,
  confirm,
  details,
  credentialPrompt,
  bulkDelete,
  devConsole,
];

// Once the page has painted and gone idle, the dialogs' code is loaded ahead of their first opening.
const preloadDelayMs = 1500;

// Loads every deferred dialog's code (the intake page does so before it starts, so that its read-out sees what
// the dialogs took from the link buffers as they opened).
export function preloadDialogs(): Promise<unknown> {
  return Promise.all(everyPart.map((part) => part.preload()));
}

function usePreloadedDialogs(): void {
  useEffect(() => {
    let idle: number | undefined;
    const timer = setTimeout(() => {
      const preloadAll = () => void preloadDialogs().catch(() => undefined);
      if (typeof window.requestIdleCallback === 'function')
        idle = window.requestIdleCallback(preloadAll, { timeout: 2000 });
      else preloadAll();
    }, preloadDelayMs);
    return () => {
      clearTimeout(timer);
      if (idle !== undefined) window.cancelIdleCallback(idle);
    };
  }, []);
}

// The window's dialogs, each drawn from its first opening on.
export function AppDialogs() {
  usePreloadedDialogs();
  const batchImportOpen = useUiStore((state) => state.showBatchImportDialog);
  const settingsOpen = useUiStore((state) => state.showSettingsDialog);
  const queueManagerOpen = useUiStore((state) => state.showQueueManagerDialog);
  const queueEditorOpen = useUiStore((state) => state.queueEditor !== null);
  const aboutOpen = useUiStore((state) => state.showAboutDialog);
  const confirmOpen = useUiStore((state) => state.confirmDialogOpen);
  const detailsOpen = useUiStore((state) => state.detailsDownloadId !== null);
  const bulkDeleteOpen = useUiStore((state) => state.showBulkDeleteDialog);
  const loginDemanded = useCredentialsStore((state) => state.pendingRequest !== null);
  return (
    <>
      <NewDownloadDialog />
      <FromFirstOpen open={batchImportOpen}>
        <batchImport.Part />
      </FromFirstOpen>
      <FromFirstOpen open={settingsOpen}>
        <settings.Part aboutPanel={<aboutPanel.Part />} />
      </FromFirstOpen>
      <FromFirstOpen open={queueManagerOpen}>
        <queueManager.Part />
      </FromFirstOpen>
      <FromFirstOpen open={queueEditorOpen}>
        <queueEditor.Part />
      </FromFirstOpen>
      <FromFirstOpen open={aboutOpen}>
        <about.Part />
      </FromFirstOpen>
      <FromFirstOpen open={confirmOpen}>
        <confirm.Part />
      </FromFirstOpen>
      <FromFirstOpen open={detailsOpen}>
        <details.Part />
      </FromFirstOpen>
      <FromFirstOpen open={loginDemanded}>
        <credentialPrompt.Part />
      </FromFirstOpen>
      <FromFirstOpen open={bulkDeleteOpen}>
        <bulkDelete.Part onConfirm={confirmBulkRemoval} />
      </FromFirstOpen>
    </>
  );
}
