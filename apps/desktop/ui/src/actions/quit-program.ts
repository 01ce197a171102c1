import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { downloadsPersistence } from '@/stores/downloads-store';

// The downloads list is written on a timer; the other stores write at each change.
export function flushPersistedStores(): void {
  downloadsPersistence.flush();
}

// Ends the program with status 0 once what the page holds has reached local storage. The program then stops
// the core and closes the page before it exits.
export async function quitProgram(): Promise<void> {
  flushPersistedStores();
  try {
    await host().operation('process.exit', { code: 0 });
  } catch (error) {
    log.error('Failed to quit:', errorText(error));
  }
}
