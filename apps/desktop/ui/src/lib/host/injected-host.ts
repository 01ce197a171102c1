// The object the desktop program puts into the page before any script runs (frozen). Commands go by name,
// host operations as "host:<area>.<op>"; events are held by the program until `ready()` is called.
export interface InjectedHost {
  invoke(command: string, args: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  ready(): void;
}

declare global {
  interface Window {
    __CORVANTILE_HOST__?: InjectedHost;
  }
}

export function injectedHost(): InjectedHost | undefined {
  return window.__CORVANTILE_HOST__;
}
