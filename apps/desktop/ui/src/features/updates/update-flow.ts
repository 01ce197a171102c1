import { host } from '@/lib/host/host';
import type { HostOperationAnswer } from '@/lib/host/host-operations';
import { errorText, log } from '@/lib/log';
import { useUpdateStore, type UpdateStatus } from '@/stores/update-store';

type FoundUpdate = NonNullable<HostOperationAnswer<'updater.check'>>;

// The update the last successful check found, and whether its package already sits in the program. Both live as
// long as the page; a check that finds nothing newer leaves them as they were.
let kept: FoundUpdate | null = null;
let downloaded = false;

// A check, download or install is under way: no other starts.
export const workingStatuses: ReadonlySet<UpdateStatus> = new Set(['checking', 'downloading', 'installing']);

const withoutLeadingV = (version: string) => version.replace(/^v/, '');

// The host's answer to every update step in a build made without an update channel.
const notConfigured = 'Updates are not configured in this build';
// How the host begins its answer for a package that failed its checks (and was deleted).
const packageRefused = 'The update package was refused';

// Checks the release channel and fetches a newer release in the background. Answers whether an update is ready.
export async function checkForUpdates(): Promise<boolean> {
  if (!host().inside) return false;
  const store = useUpdateStore.getState();
  store.setStatus('checking');
  let found: FoundUpdate | null;
  try {
    found = await host().operation('updater.check', {});
  } catch (error) {
    log.warn('Update check failed:', errorText(error));
    if (errorText(error) === notConfigured) store.setStatus('unavailable');
    else store.setFailed('check');
    return false;
  }
  if (!found) {
    store.setStatus('current');
    return false;
  }
  kept = found;
  const version = withoutLeadingV(found.version);
  store.setStatus('downloading', version);
  try {
    await host().operation('updater.download', { handle: found.handle });
    downloaded = true;
  } catch (error) {
    log.warn('Update background download failed:', errorText(error));
    downloaded = false;
    // A package that failed its checks is nothing to install; any other failure is fetched again, in one step,
    // by the install.
    const text = errorText(error);
    if (text.startsWith(packageRefused)) {
      kept = null;
      store.setFailed('refused', text.slice(packageRefused.length).replace(/^:\s*/, ''));
      return false;
    }
  }
  store.setStatus('ready', version);
  return true;
}

// Installs the kept update and restarts the program; failures are rethrown after the status says "error".
export async function installUpdate(): Promise<void> {
  if (!kept) return;
  const store = useUpdateStore.getState();
  store.setStatus('installing', store.version);
  try {
    if (downloaded) await host().operation('updater.install', { handle: kept.handle });
    else await host().operation('updater.download_and_install', { handle: kept.handle });
    await host().operation('process.restart', {});
  } catch (error) {
    log.error('Update install failed:', errorText(error));
    store.setFailed('install');
    throw error;
  }
}
