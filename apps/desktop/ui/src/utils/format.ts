const byteUnits = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

// Numbers, durations and dates are written as the interface's language writes them (i18n.ts sets it as the
// language changes). Arabic keeps Western digits, as the interface's other figures (the link, sizes in names) have.
let locale = 'en';
export function setFormatLanguage(language: string): void {
  locale = language === 'ar' ? 'ar-u-nu-latn' : language || 'en';
}

// Formatters are costly to build and drawn rows format on every change: each is built once per language.
const formatters = new Map<string, Intl.NumberFormat | Intl.DateTimeFormat>();
function cached<T extends Intl.NumberFormat | Intl.DateTimeFormat>(key: string, make: () => T): T {
  const found = formatters.get(`${locale}|${key}`);
  if (found) return found as T;
  const made = make();
  formatters.set(`${locale}|${key}`, made);
  return made;
}
const decimal = (decimals: number) =>
  cached(
    `number ${decimals}`,
    () => new Intl.NumberFormat(locale, { maximumFractionDigits: decimals, useGrouping: false }),
  );
const unit = (name: 'day' | 'hour' | 'minute' | 'second') =>
  cached(`unit ${name}`, () => new Intl.NumberFormat(locale, { style: 'unit', unit: name, unitDisplay: 'narrow' }));

// A byte count as text: "0 B", "1023 B", "1.5 KB", "1 MB" ("1,5 KB" in French). Units stop at TB, so 1024^5
// bytes is "1024 TB".
export function formatBytes(bytes: number, decimals = 2): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 B';
  const index = Math.min(Math.floor(Math.log(bytes) / Math.log(1024)), byteUnits.length - 1);
  return `${decimal(decimals).format(bytes / 1024 ** index)} ${byteUnits[index]}`;
}

export function formatSpeed(bytesPerSecond: number): string {
  return `${formatBytes(bytesPerSecond)}/s`;
}

// Two units of a span of time, the larger first: "1h 2m" in English, "1 h 2 min" in French.
export function formatUnits(
  first: [number, 'day' | 'hour' | 'minute' | 'second'],
  second?: [number, 'hour' | 'minute' | 'second'],
): string {
  const head = unit(first[1]).format(first[0]);
  return second ? `${head} ${unit(second[1]).format(second[0])}` : head;
}

// Seconds as "45s", "2m 5s" or "1h 2m".
export function formatDuration(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  if (whole < 60) return formatUnits([whole, 'second']);
  if (whole < 3600) return formatUnits([Math.floor(whole / 60), 'minute'], [whole % 60, 'second']);
  return formatUnits([Math.floor(whole / 3600), 'hour'], [Math.floor((whole % 3600) / 60), 'minute']);
}

// A moment as a date and a time of day, in the interface's language.
export function formatDateTime(value: string | number | Date): string {
  return cached(
    'date-time',
    () => new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'medium' }),
  ).format(new Date(value));
}

export function formatDate(value: string | number | Date): string {
  return cached('date', () => new Intl.DateTimeFormat(locale, { dateStyle: 'medium' })).format(new Date(value));
}
