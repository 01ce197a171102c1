import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useDownloadsStore } from '@/stores/downloads-store';

// The window's badge shows how many downloads are downloading; recomputed after each status event only.
export async function updateTaskbarBadge(): Promise<void> {
  if (!host().inside) return;
  let count = 0;
  for (const record of useDownloadsStore.getState().downloads.values()) if (record.status === 'downloading') count += 1;
  try {
    await host().operation('window.set_badge', { count: count > 0 ? count : null });
  } catch (error) {
    log.debug('Badge update failed:', errorText(error));
  }
}
