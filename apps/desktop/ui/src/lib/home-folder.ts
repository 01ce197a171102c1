import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';

// Inside the desktop program a leading "~" becomes the user's home folder; outside it, or when the home folder
// cannot be learnt, the path stays as it is.
export async function expandHome(path: string): Promise<string> {
  if (!host().inside || !path.startsWith('~')) return path;
  try {
    const home = await host().operation('path.home', {});
    return home.replace(/\/$/, '') + path.slice(1);
  } catch (error) {
    log.error('Failed to resolve home dir:', errorText(error));
    return path;
  }
}
