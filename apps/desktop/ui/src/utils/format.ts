const byteUnits = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

// A byte count as text: "0 B", "1023 B", "1.5 KB", "1 MB". Units stop at TB, so 1024^5 bytes is "1024 TB".
export function formatBytes(bytes: number, decimals = 2): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 B';
  const index = Math.min(Math.floor(Math.log(bytes) / Math.log(1024)), byteUnits.length - 1);
  const value = Number((bytes / 1024 ** index).toFixed(decimals));
  return `${value} ${byteUnits[index]}`;
}

export function formatSpeed(bytesPerSecond: number): string {
  return `${formatBytes(bytesPerSecond)}/s`;
}

// Seconds as "45s", "2m 5s" or "1h 2m".
export function formatDuration(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  if (whole < 60) return `${whole}s`;
  if (whole < 3600) return `${Math.floor(whole / 60)}m ${whole % 60}s`;
  return `${Math.floor(whole / 3600)}h ${Math.floor((whole % 3600) / 60)}m`;
}
