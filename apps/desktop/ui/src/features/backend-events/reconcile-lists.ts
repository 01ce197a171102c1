import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { reconcileDownloads } from '@/stores/downloads-store';
import { reconcileQueues } from '@/stores/queues-store';

async function fetchAndReconcile(): Promise<void> {
  await Promise.all([
    reconcileDownloads(() => host().invoke('get_downloads', {})).catch((error: unknown) =>
      log.error('[Downloads] The list could not be reconciled with the back end:', errorText(error)),
    ),
    reconcileQueues(() => host().invoke('get_queues', {})).catch((error: unknown) =>
      log.error('[Queues] The list could not be reconciled with the back end:', errorText(error)),
    ),
  ]);
}

let inFlight: Promise<void> | undefined;
let again = false;

// One get_downloads and one get_queues reconcile the held lists with the back end's: at start-up, and whenever the
// program dropped events the page then never heard. One fetch at a time: asked again while one is in flight (the
// events lost may be newer than what it fetches), one more follows it, however often it was asked.
export function reconcileLists(): Promise<void> {
  if (inFlight) {
    again = true;
    return inFlight;
  }
  const run = async () => {
    do {
      again = false;
      await fetchAndReconcile();
    } while (again);
    inFlight = undefined;
  };
  inFlight = run();
  return inFlight;
}
