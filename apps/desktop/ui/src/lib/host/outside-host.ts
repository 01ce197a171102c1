import type { Host } from '@/lib/host/host-interface';

export const notInsideHostText = 'Not running inside the Corvantile Downloader desktop program';

// A plain browser: the interface works on its local stores; every call to the program fails at once.
export function createOutsideHost(): Host {
  const refuse = () => Promise.reject(new Error(notInsideHostText));
  return {
    inside: false,
    invoke: refuse,
    listen: () => () => undefined,
    ready: () => undefined,
    operation: refuse,
  };
}
