import { create } from 'zustand';
import type { CommandAnswer } from '@/lib/contract/commands';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';

export type BrowserServerStatus = CommandAnswer<'get_browser_server_status'>;

// How the browser integration server's start went in this run of the program. It is decided once, at the
// program's start, so one answer holds until the next start.
interface BrowserServerState {
  // None until the program has answered, and outside the program.
  status: BrowserServerStatus | null;
  load(): Promise<BrowserServerStatus | null>;
}

export const useBrowserServerStore = create<BrowserServerState>()((set, get) => ({
  status: null,
  async load() {
    const known = get().status;
    if (known || !host().inside) return known;
    try {
      const status = await host().invoke('get_browser_server_status', {});
      set({ status });
      return status;
    } catch (error) {
      log.warn('[Browser integration] The server status could not be read:', errorText(error));
      return null;
    }
  },
}));

// Another program holds the port: the one failure the user can mend without knowing more.
export function isPortTaken(status: BrowserServerStatus): boolean {
  return status.error === 'Address already in use';
}
