import type { TFunction } from 'i18next';

// The back end's failures arrive as its English display texts. The known kinds are shown in the chosen language;
// the original text stays where the details of a failure are shown. Unknown texts are shown as they are.
interface ErrorKind {
  pattern: RegExp;
  key: string;
  values?(match: RegExpMatchArray): Record<string, string>;
}

const kinds: readonly ErrorKind[] = [
  {
    pattern: /^Server error: (\d{3}) - /,
    key: 'backendErrors.serverStatus',
    values: (match) => ({ status: match[1] ?? '' }),
  },
  {
    pattern: /^Authentication required for (.+) \(HTTP \d{3}\)$/,
    key: 'backendErrors.loginRequired',
    values: (match) => ({ site: match[1] ?? '' }),
  },
  { pattern: /^(Timeout$|Network error: Operation timed out)/, key: 'backendErrors.timeout' },
  { pattern: /^Network error: /, key: 'backendErrors.network' },
  { pattern: /^IO error: .*(No space left on device|Disk quota exceeded)/, key: 'backendErrors.diskFull' },
  { pattern: /^IO error: /, key: 'backendErrors.disk' },
  { pattern: /^Invalid URL(: |$)/, key: 'backendErrors.invalidLink' },
  {
    pattern: /^Invalid operation: not an absolute folder: "(.*)"$/s,
    key: 'backendErrors.folderNotAbsolute',
    values: (match) => ({ folder: match[1] ?? '' }),
  },
];

export function backendErrorText(t: TFunction, text: string): string {
  for (const kind of kinds) {
    const match = kind.pattern.exec(text);
    if (match) return t(kind.key, kind.values?.(match) ?? {});
  }
  return text;
}

// Whether the text is one the interface shows in its own words, so that the original is worth showing beside it.
export function isKnownBackendError(text: string): boolean {
  return kinds.some((kind) => kind.pattern.test(text));
}
