import { useEffect } from 'react';
import { setupAppMenu } from '@/features/desktop-integration/app-menu';
import { interceptWindowClose } from '@/features/desktop-integration/main-window';
import { listenToMenus } from '@/features/desktop-integration/menu-actions';
import { refreshTrayMenu, setupTray } from '@/features/desktop-integration/tray';
import { i18n } from '@/i18n/i18n';
import { host } from '@/lib/host/host';
import { useQueuesStore, type QueuesState } from '@/stores/queues-store';

let started = false;

// What the Queues submenu shows of the queues: their order, ids and names.
const queuesShown = (state: Pick<QueuesState, 'queues'>) =>
  [...state.queues.values()].map((queue) => `${queue.id}\n${queue.name}`).join('\n');

// Once per page, inside the desktop program: the menus' items are listened to, the tray icon, the menu bar and
// the close interception are set up together, and from then on both menus follow each change of language, and the
// menu bar each change of the queues it lists.
export function useDesktopIntegration(): void {
  useEffect(() => {
    if (started || !host().inside) return;
    started = true;
    listenToMenus();
    const builtIn = i18n.language;
    useQueuesStore.subscribe((state, previous) => {
      if (state.queues !== previous.queues && queuesShown(state) !== queuesShown(previous)) void setupAppMenu();
    });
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
