const units: ReadonlyArray<[string, number]> = [
  ['GB', 1024 ** 3],
  ['MB', 1024 ** 2],
  ['KB', 1024],
];

// The probed size with two decimals in the largest unit it reaches; whole bytes below 1 KB.
export function probedSizeText(bytes: number): string {
  for (const [unit, factor] of units) {
    if (bytes >= factor) return `${(bytes / factor).toFixed(2)} ${unit}`;
  }
  return `${bytes} B`;
}
