import { exportData } from '@/actions/export-data';
import { importData } from '@/actions/import-data';
import { openExternal } from '@/actions/open-external';
import { startQueue } from '@/actions/queue-commands';
import { quitProgram } from '@/actions/quit-program';
import { hideToTray, showMainWindow } from '@/features/desktop-integration/main-window';
import { queueItemPrefix } from '@/features/desktop-integration/menu-tables';
import { trayId } from '@/features/desktop-integration/tray';
import { contact } from '@/lib/app-config';
import { host } from '@/lib/host/host';
import type { Unlisten } from '@/lib/host/host-interface';
import { log } from '@/lib/log';
import { useQueuesStore } from '@/stores/queues-store';
import { useUiStore } from '@/stores/ui-store';

// What an item of the tray menu or the menu bar does, by id (both menus share their ids). Items that open a
// dialog bring the window forward first, without waiting for it: from the tray it may be hidden.
const actions: Record<string, () => unknown> = {
  'new-download': () => {
    void showMainWindow();
    useUiStore.getState().setShowNewDownloadDialog(true);
  },
  'batch-import': () => {
    void showMainWindow();
    useUiStore.getState().setShowBatchImportDialog(true);
  },
  'show-window': showMainWindow,
  settings: () => {
    void showMainWindow();
    useUiStore.getState().setShowSettingsDialog(true);
  },
  quit: quitProgram,
  about: () => useUiStore.getState().setShowAboutDialog(true),
  contact: () => useUiStore.getState().setShowAboutDialog(true),
  'export-downloads': exportData,
  'import-downloads': importData,
  'manage-queues': () => useUiStore.getState().setShowQueueManagerDialog(true),
  'toggle-sidebar': () => useUiStore.getState().toggleSidebar(),
  'minimize-to-tray': hideToTray,
  website: () => openExternal(contact.website),
};

export function runMenuAction(id: string): void {
  const action = actions[id];
  if (action) {
    void action();
    return;
  }
  if (id.startsWith(queueItemPrefix)) {
    const queue = useQueuesStore.getState().queues.get(id.slice(queueItemPrefix.length));
    if (queue) void startQueue(queue);
    else log.warn('The queue of this menu item no longer exists:', id);
    return;
  }
  log.warn('Unknown menu item:', id);
}

// One listener for both menus' items, and the tray icon's activation, which shows the window.
export function listenToMenus(): Unlisten {
  const stopActions = host().listen('menu-action', ({ id }) => runMenuAction(id));
  const stopClicks = host().listen('tray-click', ({ id }) => {
    if (id === trayId) void showMainWindow();
  });
  return () => {
    stopActions();
    stopClicks();
  };
}
