import { createDesktopHost } from '@/lib/host/desktop-host';
import type { Host } from '@/lib/host/host-interface';
import { injectedHost, type InjectedHost } from '@/lib/host/injected-host';
import { createOutsideHost } from '@/lib/host/outside-host';

let current: { object: InjectedHost | undefined; host: Host } | undefined;

// The host of this page: the desktop program's when it injected its object, else one that refuses every call.
// It is made anew when the injected object changes (a test installs or removes a fake).
export function host(): Host {
  const object = injectedHost();
  if (!current || current.object !== object) {
    current = { object, host: object ? createDesktopHost(object) : createOutsideHost() };
  }
  return current.host;
}
