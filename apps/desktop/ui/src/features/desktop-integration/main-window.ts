import { quitProgram } from '@/actions/quit-program';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useSettingsStore } from '@/stores/settings-store';

// Shown, then unminimised, then focused, each step after the previous one; a failure skips the rest.
export async function showMainWindow(): Promise<void> {
  try {
    await host().operation('window.show', {});
    await host().operation('window.unminimize', {});
    await host().operation('window.set_focus', {});
  } catch (error) {
    log.error('Failed to show main window:', errorText(error));
  }
}

export async function hideToTray(): Promise<void> {
  try {
    await host().operation('window.hide', {});
  } catch (error) {
    log.error('Failed to hide to tray:', errorText(error));
  }
}

// A close request of the window (the program has already refused the close and hidden it) hides it to the tray
// while the setting minimize_to_tray is on, read at each request; with it off the close quits as the tray's Quit
// does. The page hides the window too, which also covers a program that did not.
export async function interceptWindowClose(): Promise<void> {
  try {
    host().listen(
      'window-close-requested',
      () => void (useSettingsStore.getState().settings.minimize_to_tray ? hideToTray() : quitProgram()),
    );
    await host().operation('window.intercept_close', {});
    log.info('Window close handler set up - will minimize to tray');
  } catch (error) {
    log.error('Failed to setup close handler:', errorText(error));
  }
}
