// Script-console logging of the interface. Values that may hold a secret pass through `redact` first.

type Level = 'debug' | 'info' | 'warn' | 'error';

function write(level: Level, message: string, data: unknown[]): void {
  console[level](message, ...data);
}

export const log = {
  debug: (message: string, ...data: unknown[]) => write('debug', message, data),
  info: (message: string, ...data: unknown[]) => write('info', message, data),
  warn: (message: string, ...data: unknown[]) => write('warn', message, data),
  error: (message: string, ...data: unknown[]) => write('error', message, data),
};

// A copy of a settings-like object whose proxy password reads "***".
export function redactSettings<T>(settings: T): T {
  if (typeof settings !== 'object' || settings === null || !('proxy' in settings)) return settings;
  const proxy = (settings as { proxy: unknown }).proxy;
  if (typeof proxy !== 'object' || proxy === null || !('password' in proxy) || proxy.password == null) return settings;
  return { ...settings, proxy: { ...proxy, password: '***' } };
}

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
