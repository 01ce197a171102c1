import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';

// A refused write is not reported to the user.
export async function copyText(text: string): Promise<void> {
  try {
    if (host().inside) await host().operation('clipboard.write_text', { text });
    else await navigator.clipboard.writeText(text);
  } catch (error) {
    log.warn('[Console] The clipboard refused the text:', errorText(error));
  }
}
