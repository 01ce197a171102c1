import { currentDirection, currentT } from '@/features/desktop-integration/current-language';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { buildTrayMenu, isolateProductName } from '@/features/desktop-integration/menu-tables';
import { trayImagePng } from 'virtual:application-icon';

export const trayId = 'corvantile-tray';

// For the life of this page: the program's tray icon outlives a reload, and a reloaded page adopts it.
let initialised = false;
let handle: string | null = null;

// Creates the tray icon, or adopts the one the program still shows; a failure leaves the program without one.
export async function setupTray(): Promise<void> {
  if (initialised) {
    log.info('System tray already initialized in this session');
    return;
  }
  try {
    if (await host().operation('tray.exists', { id: trayId })) {
      log.info('Found existing tray icon, reusing it');
      handle = trayId;
      await host().operation('tray.set_menu', {
        id: trayId,
        menu: buildTrayMenu(currentT()),
        direction: currentDirection(),
      });
      initialised = true;
      return;
    }
    await host().operation('tray.create', {
      id: trayId,
      icon_png: trayImagePng,
      tooltip: isolateProductName(currentT()('tray.tooltip')),
      menu: buildTrayMenu(currentT()),
      direction: currentDirection(),
    });
    handle = trayId;
    initialised = true;
    log.info('System tray initialized successfully');
  } catch (error) {
    log.error('Failed to initialize system tray:', errorText(error));
  }
}

// A fresh menu in the current language; the tooltip stays in the language the icon was created in.
export async function refreshTrayMenu(): Promise<void> {
  if (handle === null) return;
  try {
    await host().operation('tray.set_menu', {
      id: handle,
      menu: buildTrayMenu(currentT()),
      direction: currentDirection(),
    });
  } catch (error) {
    log.error('Failed to refresh tray menu:', errorText(error));
  }
}
