import type { TFunction } from 'i18next';
import { formatBytes } from '@/utils/format';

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
  {
    pattern: /^IO error: Not enough space: (\d+) bytes needed, (\d+) bytes free$/,
    key: 'backendErrors.notEnoughSpace',
    values: (match) => ({ needed: formatBytes(Number(match[1])), free: formatBytes(Number(match[2])) }),
  },
  { pattern: /^IO error: .*(No space left on device|Disk quota exceeded)/, key: 'backendErrors.diskFull' },
  { pattern: /^IO error: /, key: 'backendErrors.disk' },
  { pattern: /^Invalid URL(: |$)/, key: 'backendErrors.invalidLink' },
  // Why the system's opener (xdg-open) did not open a file or folder, from its exit status.
  { pattern: /^The file does not exist$/, key: 'backendErrors.fileMissing' },
  { pattern: /^No application is set to open this type of file$/, key: 'backendErrors.noApplication' },
  { pattern: /^No application could open the file$/, key: 'backendErrors.applicationFailed' },
  { pattern: /^The opener did not understand its arguments$/, key: 'backendErrors.openerArguments' },
  {
    pattern: /^The opener failed with exit code (-?\d+)$/,
    key: 'backendErrors.openerFailed',
    values: (match) => ({ code: match[1] ?? '' }),
  },
  { pattern: /^The opener was ended by a signal$/, key: 'backendErrors.openerStopped' },
  { pattern: /^Invalid operation: The HLS variant is itself a master playlist$/, key: 'backendErrors.variantIsMaster' },
  { pattern: /^Invalid operation: The stream's segments are not media$/, key: 'backendErrors.segmentsNotMedia' },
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
