import type { SiteCredential } from '@/lib/contract/records';

export const anyProtocol = 'any';

// The scheme of the demanded link ("http", "https"), or "any" when the link cannot be read.
export function demandProtocol(url: string): string {
  try {
    return new URL(url).protocol.replace(/:$/, '').toLowerCase();
  } catch {
    return anyProtocol;
  }
}

// The saved login the back end tried for this demand: the first enabled one, in list order, of exactly the
// demand's domain (a "*." domain does not count here) whose protocol is "any" or the link's scheme.
export function savedLoginFor(
  credentials: readonly SiteCredential[],
  domain: string,
  protocol: string,
): SiteCredential | undefined {
  return credentials.find(
    (login) =>
      login.enabled && login.domain === domain && (login.protocol === anyProtocol || login.protocol === protocol),
  );
}
