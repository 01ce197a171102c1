import { formatBytes } from '@/utils/format';

// The probed size with two decimals in the largest unit it reaches, at most GB; whole bytes below 1 KB.
export function probedSizeText(bytes: number): string {
  return formatBytes(bytes, { decimals: [0, 2], fixed: true, largest: 'gigabyte' });
}
