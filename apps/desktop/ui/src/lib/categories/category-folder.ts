import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useCategoriesStore } from '@/stores/categories-store';
import { defaultSettings, useSettingsStore } from '@/stores/settings-store';

// Inside the desktop program a leading "~" becomes the user's home folder; outside it, or when the home folder
// cannot be learnt, the path stays as it is.
export async function expandHome(path: string): Promise<string> {
  if (!host().inside || !path.startsWith('~')) return path;
  try {
    const home = await host().operation('path.home', {});
    return home.replace(/\/$/, '') + path.slice(1);
  } catch (error) {
    log.error('Failed to resolve home dir:', errorText(error));
    return path;
  }
}

export function defaultDownloadFolder(): Promise<string> {
  return expandHome(useSettingsStore.getState().settings.default_download_path || defaultSettings.default_download_path);
}

// Where a category's downloads go: its own folder when it has one, else the default folder and the category's
// stored name (untrimmed); the default folder for no category or an unknown one. The folder need not exist.
export async function categoryFolder(categoryId: string | null): Promise<string> {
  const base = await defaultDownloadFolder();
  const item = categoryId === null ? undefined : useCategoriesStore.getState().categories.get(categoryId);
  if (!item) return base;
  if (item.customPath) return expandHome(item.customPath);
  return `${base}/${item.name}`;
}
