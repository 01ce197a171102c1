import en from '@/i18n/locales/en.json';

// The units of sizes and speeds as the language writes them: its catalogue's "units" ("o, Ko, Mo" in French);
// perSecond holds "{{size}}" where the size goes.
export type UnitTexts = typeof en.units;
const byteUnits = ['byte', 'kilobyte', 'megabyte', 'gigabyte', 'terabyte'] as const;

// Numbers, durations, dates, sizes and the order of names follow the interface's language (i18n.ts sets it as the
// language changes). Arabic keeps Western digits, as the interface's other figures (the link, sizes in names) have.
let locale = 'en';
let units: UnitTexts = en.units;
export function setFormatLanguage(language: string, unitTexts: UnitTexts = en.units): void {
  locale = language === 'ar' ? 'ar-u-nu-latn' : language || 'en';
  units = unitTexts;
}

// Formatters are costly to build and drawn rows format on every change: each is built once per language.
type Formatter = Intl.NumberFormat | Intl.DateTimeFormat | Intl.Collator;
const formatters = new Map<string, Formatter>();
function cached<T extends Formatter>(key: string, make: () => T): T {
  const found = formatters.get(`${locale}|${key}`);
  if (found) return found as T;
  const made = make();
  formatters.set(`${locale}|${key}`, made);
  return made;
}
const decimal = (decimals: number, fixed = false) =>
  cached(
    `number ${decimals} ${fixed}`,
    () =>
      new Intl.NumberFormat(locale, {
        maximumFractionDigits: decimals,
        minimumFractionDigits: fixed ? decimals : 0,
        useGrouping: false,
      }),
  );
const unit = (name: 'day' | 'hour' | 'minute' | 'second') =>
  cached(`unit ${name}`, () => new Intl.NumberFormat(locale, { style: 'unit', unit: name, unitDisplay: 'narrow' }));

// How many decimals a size shows: at most this many, or one count per unit from bytes up (the last one for every
// larger unit); `fixed` shows them all, trailing zeros included ("1.50 KB"); `largest` is the last unit used.
export interface ByteFigures {
  decimals?: number | readonly number[];
  fixed?: boolean;
  largest?: (typeof byteUnits)[number];
}

// A byte count as text in the largest unit it reaches: "0 B", "1023 B", "1.5 KB", "1 MB" ("1,5 Ko" in French).
// Units stop at TB, so 1024^5 bytes is "1024 TB".
export function formatBytes(bytes: number, figures: ByteFigures = {}): string {
  let value = Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
  const last = figures.largest ? byteUnits.indexOf(figures.largest) : byteUnits.length - 1;
  let index = 0;
  while (value >= 1024 && index < last) {
    value /= 1024;
    index += 1;
  }
  const { decimals = 2, fixed = false } = figures;
  const shown = typeof decimals === 'number' ? decimals : (decimals[Math.min(index, decimals.length - 1)] ?? 0);
  return `${decimal(shown, fixed).format(value)} ${units[byteUnits[index] ?? 'byte']}`;
}

export function formatSpeed(bytesPerSecond: number, figures: ByteFigures = {}): string {
  return units.perSecond.replace('{{size}}', formatBytes(bytesPerSecond, figures));
}

// The unit of the fields where a speed limit is typed, in whole kilobytes per second: "KB/s", "Ko/s".
export function kilobyteRateUnit(): string {
  return units.perSecond.replace('{{size}}', units.kilobyte);
}

// A whole number as the language writes it.
export function formatCount(value: number): string {
  return decimal(0).format(value);
}

// Names compare as the language orders them, letter case aside, the numbers in them by value ("ubuntu-8" before
// "ubuntu-80"). Sorting takes the collator once, not once per comparison.
export function nameCollator(): Intl.Collator {
  return cached('collator', () => new Intl.Collator(locale, { sensitivity: 'accent', numeric: true }));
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
