import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';

// Opens a web address, a mail link or a telephone link with the system's default handler.
export async function openExternal(target: string): Promise<void> {
  try {
    await host().operation('opener.open', { target });
  } catch (error) {
    log.warn('Failed to open link:', errorText(error));
  }
}
