// The speed-limit field's text as KB/s: an empty field means no limit (0); otherwise its leading whole number
// ("12.7" is 12). A text without a leading number, or a negative one, gives null: nothing to apply.
export function parseSpeedLimitKb(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return 0;
  const value = Number.parseInt(trimmed, 10);
  if (Number.isNaN(value) || value < 0) return null;
  return value;
}

// The field's text for a stored limit in bytes per second: empty for no limit.
export function speedLimitText(bytesPerSecond: number | null | undefined): string {
  return bytesPerSecond ? String(Math.round(bytesPerSecond / 1024)) : '';
}
