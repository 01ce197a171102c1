import type { Settings } from '@/stores/settings-store';

export interface NumberRange {
  min: number;
  max: number;
  // Taken for an empty field, text that does not start with a number, or 0.
  fallback: number;
}

export type NumberSettingKey =
  'max_concurrent_downloads' | 'default_segments' | 'max_retries' | 'retry_delay_seconds' | 'browser_integration_port';

export const numberRanges: Record<NumberSettingKey, NumberRange> = {
  max_concurrent_downloads: { min: 1, max: 10, fallback: 1 },
  default_segments: { min: 1, max: 16, fallback: 1 },
  max_retries: { min: 0, max: 20, fallback: 0 },
  retry_delay_seconds: { min: 1, max: 300, fallback: 30 },
  browser_integration_port: { min: 1024, max: 65535, fallback: 7899 },
};

export const consoleLimitRange: NumberRange = { min: 10, max: 1000, fallback: 100 };

// The whole number a field's text starts with (a decimal part is dropped), unclamped so that typing may pass
// through values below the range on its way.
export function readWholeNumber(text: string, range: NumberRange): number {
  const value = Number.parseInt(text.trim(), 10);
  return Number.isNaN(value) || value === 0 ? range.fallback : value;
}

export function clampToRange(value: number, range: NumberRange): number {
  return Math.min(range.max, Math.max(range.min, value));
}

export function clampSettingNumbers(settings: Settings): Settings {
  const clamped = { ...settings };
  for (const [key, range] of Object.entries(numberRanges) as [NumberSettingKey, NumberRange][]) {
    clamped[key] = clampToRange(readWholeNumber(String(settings[key]), range), range);
  }
  return clamped;
}

// The global speed limit is stored in bytes per second (null: none) and edited in whole KB/s.
export function speedLimitKbps(bytesPerSecond: number | null): number {
  return bytesPerSecond === null ? 0 : Math.round(bytesPerSecond / 1024);
}

export function speedLimitFromText(text: string): number | null {
  const kbps = Number.parseInt(text.trim(), 10);
  return Number.isNaN(kbps) || kbps <= 0 ? null : kbps * 1024;
}
