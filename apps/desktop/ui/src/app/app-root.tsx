import { intakeDroppedUrls } from '@/actions/intake-urls';
import { AppDialogs, devConsole } from '@/app/app-dialogs';
import { ToastArea } from '@/app/toast-area';
import { useBackendConnection } from '@/app/use-backend-connection';
import { useBrowserServerNotice } from '@/app/use-browser-server-notice';
import { useDesktopIntegration } from '@/app/use-desktop-integration';
import { useDirection } from '@/app/use-direction';
import { useHomeExpansion } from '@/app/use-home-expansion';
import { useLanguageSync } from '@/app/use-language-sync';
import { usePasteIntake } from '@/app/use-paste-intake';
import { useResolvedTheme } from '@/app/use-resolved-theme';
import { MainArea } from '@/features/downloads/main-area';
import { DropZone } from '@/features/intake/drop-zone';
import { AppLayout } from '@/features/layout/app-layout';
import { Sidebar } from '@/features/sidebar/sidebar';
import { AutoUpdateCheck } from '@/features/updates/auto-update-check';
import { UpdateBanner } from '@/features/updates/update-banner';

// The root of the interface: brings it to its steady state and mounts its children in their order.
export function AppRoot() {
  useLanguageSync();
  const theme = useResolvedTheme();
  useHomeExpansion();
  useDesktopIntegration();
  useBackendConnection();
  useBrowserServerNotice();
  usePasteIntake();
  const direction = useDirection();
  return (
    <>
      <AutoUpdateCheck />
      <AppLayout
        sidebar={<Sidebar />}
        main={<MainArea />}
        console={(props) => <devConsole.Part {...props} />}
        banner={<UpdateBanner />}
      />
      <DropZone onDrop={intakeDroppedUrls} />
      <AppDialogs />
      <ToastArea theme={theme} direction={direction} />
    </>
  );
}
