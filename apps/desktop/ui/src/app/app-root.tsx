import { intakeDroppedUrls } from '@/actions/intake-urls';
import { removeSelectedDownloads } from '@/actions/remove-downloads';
import {
  BatchImportDialog,
  CredentialPrompt,
  DevConsole,
  NewDownloadDialog,
  SettingsDialog,
} from '@/app/later-slots';
import { ToastArea } from '@/app/toast-area';
import { useBackendConnection } from '@/app/use-backend-connection';
import { useDirection } from '@/app/use-direction';
import { useHomeExpansion } from '@/app/use-home-expansion';
import { useKeyboardShortcuts } from '@/app/use-keyboard-shortcuts';
import { useLanguageSync } from '@/app/use-language-sync';
import { usePasteIntake } from '@/app/use-paste-intake';
import { useResolvedTheme } from '@/app/use-resolved-theme';
import { MainArea } from '@/features/downloads/main-area';
import { DropZone } from '@/features/intake/drop-zone';
import { AppLayout } from '@/features/layout/app-layout';
import { QueueDialog } from '@/features/queues/queue-dialog';
import { QueueManagerDialog } from '@/features/queues/queue-manager-dialog';
import { BulkDeleteDialog } from '@/features/removal/bulk-delete-dialog';
import { ConfirmDialog } from '@/features/removal/confirm-dialog';
import { Sidebar } from '@/features/sidebar/sidebar';
import { AboutDialog } from '@/features/updates/about-dialog';
import { AutoUpdateCheck } from '@/features/updates/auto-update-check';
import { UpdateBanner } from '@/features/updates/update-banner';
import { useUiStore } from '@/stores/ui-store';

async function confirmBulkRemoval(deleteFileIds: ReadonlySet<string>): Promise<unknown> {
  useUiStore.getState().setShowBulkDeleteDialog(false);
  return removeSelectedDownloads(deleteFileIds);
}

// The root of the interface: brings it to its steady state (the automatic update check among it) and mounts its
// twelve children in their order.
export function AppRoot() {
  useLanguageSync();
  const theme = useResolvedTheme();
  useHomeExpansion();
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
      <SettingsDialog />
      <QueueManagerDialog />
      <QueueDialog />
      <AboutDialog />
      <ConfirmDialog />
      <CredentialPrompt />
      <BulkDeleteDialog onConfirm={confirmBulkRemoval} />
      <ToastArea theme={theme} direction={direction} />
    </>
  );
}
