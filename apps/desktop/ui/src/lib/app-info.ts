import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';

export interface AppInfo {
  current: string;
}

const fallbackVersion = '1.0.0';
let asked: Promise<AppInfo> | undefined;

// The running version, asked of the program once; outside it, or when it fails, "1.0.0".
export function getAppInfo(): Promise<AppInfo> {
  asked ??= ask();
  return asked;
}

async function ask(): Promise<AppInfo> {
  if (!host().inside) return { current: fallbackVersion };
  try {
    return { current: await host().operation('app.version', {}) };
  } catch (error) {
    log.warn('Failed to read the application version:', errorText(error));
    return { current: fallbackVersion };
  }
}
