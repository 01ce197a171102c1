import { intakeDroppedUrls } from '@/actions/intake-urls';
import { removeSelectedDownloads } from '@/actions/remove-downloads';
import { ToastArea } from '@/app/toast-area';
import { useBackendConnection } from '@/app/use-backend-connection';
import { useDesktopIntegration } from '@/app/use-desktop-integration';
import { useDirection } from '@/app/use-direction';
import { useHomeExpansion } from '@/app/use-home-expansion';
import { useKeyboardShortcuts } from '@/app/use-keyboard-shortcuts';
import { useLanguageSync } from '@/app/use-language-sync';
import { usePasteIntake } from '@/app/use-paste-intake';
import { useResolvedTheme } from '@/app/use-resolved-theme';
import { BatchImportDialog } from '@/features/batch-import/batch-import-dialog';
import { CredentialPrompt } from '@/features/credentials/credential-prompt';
import { DownloadDetails } from '@/features/details/download-info-dialog';
import { DevConsole } from '@/features/dev-console/dev-console';
import { MainArea } from '@/features/downloads/main-area';
import { DropZone } from '@/features/intake/drop-zone';
import { AppLayout } from '@/features/layout/app-layout';
import { NewDownloadDialog } from '@/features/new-download/new-download-dialog';
import { QueueDialog } from '@/features/queues/queue-dialog';
import { QueueManagerDialog } from '@/features/queues/queue-manager-dialog';
import { BulkDeleteDialog } from '@/features/removal/bulk-delete-dialog';
import { ConfirmDialog } from '@/features/removal/confirm-dialog';
import { SettingsDialog } from '@/features/settings/settings-dialog';
import { Sidebar } from '@/features/sidebar/sidebar';
import { AboutDialog } from '@/features/updates/about-dialog';
import { AboutPanel } from '@/features/updates/about-panel';
import { AutoUpdateCheck } from '@/features/updates/auto-update-check';
import { UpdateBanner } from '@/features/updates/update-banner';
import { useUiStore } from '@/stores/ui-store';

async function confirmBulkRemoval(deleteFileIds: ReadonlySet<string>): Promise<unknown> {
  useUiStore.getState().setShowBulkDeleteDialog(false);
  return removeSelectedDownloads(deleteFileIds);
}

// The root of the interface: brings it to its steady state and mounts its children in their order.
export function AppRoot() {
  useLanguageSync();
  const theme = useResolvedTheme();
  useHomeExpansion();
  useDesktopIntegration();
  useBackendConnection();
  usePasteIntake();
  useKeyboardShortcuts();
  const direction = useDirection();
  return (
    <>
      <AutoUpdateCheck />
      <AppLayout
        sidebar={<Sidebar />}
        main={<MainArea />}
        console={(props) => <DevConsole {...props} />}
        banner={<UpdateBanner />}
      />
      <DropZone onDrop={intakeDroppedUrls} />
      <NewDownloadDialog />
      <BatchImportDialog />
      <SettingsDialog aboutPanel={<AboutPanel />} />
      <QueueManagerDialog />
      <QueueDialog />
      <AboutDialog />
      <ConfirmDialog />
      <DownloadDetails />
      <CredentialPrompt />
      <BulkDeleteDialog onConfirm={confirmBulkRemoval} />
      <ToastArea theme={theme} direction={direction} />
    </>
  );
}
