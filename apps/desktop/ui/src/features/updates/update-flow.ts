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
    store.setFailed('check');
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
    // Installing fetches the package again, in one step.
    log.warn('Update background download failed:', errorText(error));
    downloaded = false;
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
