import { currentT } from '@/features/desktop-integration/current-language';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useQueuesStore } from '@/stores/queues-store';
import { buildAppMenu } from '@/features/desktop-integration/menu-tables';

// Installs the menu bar in the current language with the queues of this moment; called again, it replaces it.
// A failure keeps the menu there was.
export async function setupAppMenu(): Promise<void> {
  try {
    const submenus = buildAppMenu(currentT(), useQueuesStore.getState().queues.values());
    await host().operation('menu.set_app_menu', { submenus });
    log.info('Native app menu initialized successfully');
  } catch (error) {
    log.error('Failed to initialize app menu:', errorText(error));
  }
}
