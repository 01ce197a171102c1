import type { ConsoleLevel, ConsoleLogEntry } from '@/stores/ui-store';

export type LevelFilter = 'all' | ConsoleLevel;

export function shownEntries(entries: readonly ConsoleLogEntry[], filter: LevelFilter): ConsoleLogEntry[] {
  return filter === 'all' ? [...entries] : entries.filter((entry) => entry.level === filter);
}

// Counted over every entry, whatever the filter.
export function levelCounts(entries: readonly ConsoleLogEntry[]): { errors: number; warnings: number } {
  let errors = 0;
  let warnings = 0;
  for (const entry of entries) {
    if (entry.level === 'error') errors += 1;
    else if (entry.level === 'warn') warnings += 1;
  }
  return { errors, warnings };
}

export const timeOfDay = (timestamp: number) => new Date(timestamp).toLocaleTimeString();

const isObject = (value: unknown): value is object => typeof value === 'object' && value !== null;

// The data block under an entry: an object as indented JSON, anything else as text.
export function dataText(data: unknown): string {
  return isObject(data) ? JSON.stringify(data, null, 2) : String(data);
}

// "[time] LEVEL message", then the data on the same line when there is some: an object as compact JSON.
export function entryLine(entry: ConsoleLogEntry): string {
  const line = `[${timeOfDay(entry.timestamp)}] ${entry.level.toUpperCase()} ${entry.message}`;
  if (entry.data === undefined) return line;
  return `${line} ${isObject(entry.data) ? JSON.stringify(entry.data) : String(entry.data)}`;
}

export const linesOf = (entries: readonly ConsoleLogEntry[]) => entries.map(entryLine).join('\n');

// The selected entries that are shown, in shown order; with none, the entry under the pointer.
export function selectedText(
  shown: readonly ConsoleLogEntry[],
  selected: ReadonlySet<string>,
  pointed: ConsoleLogEntry,
): string {
  const chosen = shown.filter((entry) => selected.has(entry.id));
  return chosen.length > 0 ? linesOf(chosen) : entryLine(pointed);
}
