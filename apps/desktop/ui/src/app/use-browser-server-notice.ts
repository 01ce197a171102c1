import { useEffect } from 'react';
import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { isPortTaken, useBrowserServerStore, type BrowserServerStatus } from '@/stores/browser-server-store';

// The page of this window already told the user (a reloaded page must not tell again).
const toldKey = 'corvantile-browser-server-told';

function toldBefore(): boolean {
  try {
    if (window.sessionStorage.getItem(toldKey) !== null) return true;
    window.sessionStorage.setItem(toldKey, '1');
  } catch {
    // Without session storage the page tells once per load.
  }
  return false;
}

export function browserServerProblem(status: BrowserServerStatus): { title: string; description: string } {
  const port = String(status.port ?? '');
  return {
    title: i18n.t('browserServer.notRunning'),
    description: isPortTaken(status)
      ? i18n.t('browserServer.portTaken', { port })
      : i18n.t('browserServer.failed', { port, reason: status.error ?? '' }),
  };
}

// Once per run of the program: when the browser integration server could not start, a lasting toast says why
// and what to do, since the browser extension would otherwise fail without a word.
export function useBrowserServerNotice(): void {
  useEffect(() => {
    let unmounted = false;
    void useBrowserServerStore
      .getState()
      .load()
      .then((status) => {
        if (unmounted || status === null || status.error === null || toldBefore()) return;
        const { title, description } = browserServerProblem(status);
        toast.error(title, { description, duration: Infinity });
      });
    return () => {
      unmounted = true;
    };
  }, []);
}
