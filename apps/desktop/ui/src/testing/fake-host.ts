export function installFakeHost(target: Window & { __CORVANTILE_HOST__?: unknown }): void {
  target.__CORVANTILE_HOST__ = Object.freeze({});
}
