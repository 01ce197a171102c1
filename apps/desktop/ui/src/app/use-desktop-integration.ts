import { useEffect } from 'react';
import { setupAppMenu } from '@/features/desktop-integration/app-menu';
import { interceptWindowClose } from '@/features/desktop-integration/main-window';
import { listenToMenus } from '@/features/desktop-integration/menu-actions';
import { refreshTrayMenu, setupTray } from '@/features/desktop-integration/tray';
import { i18n } from '@/i18n/i18n';
import { host } from '@/lib/host/host';

let started = false;

// Once per page, inside the desktop program: the menus' items are listened to, the tray icon, the menu bar and
// the close interception are set up together, and from then on both menus follow each change of language.
export function useDesktopIntegration(): void {
  useEffect(() => {
    if (started || !host().inside) return;
    started = true;
    listenToMenus();
    const builtIn = i18n.language;
    void Promise.all([setupTray(), setupAppMenu(), interceptWindowClose()]).then(() => {
      const rebuild = () => {
        void setupAppMenu();
        void refreshTrayMenu();
      };
      i18n.on('languageChanged', rebuild);
      // The loaded settings may have changed the language while the menus were being set up.
      if (i18n.language !== builtIn) rebuild();
    });
  }, []);
}
