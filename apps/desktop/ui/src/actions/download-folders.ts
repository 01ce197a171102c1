import { expandHome } from '@/lib/home-folder';
import { useCategoriesStore } from '@/stores/categories-store';
import { lastDownloadFolder } from '@/lib/storage/last-folder';
import { defaultSettings, useSettingsStore } from '@/stores/settings-store';

export function defaultDownloadFolder(): Promise<string> {
  return expandHome(
    useSettingsStore.getState().settings.default_download_path || defaultSettings.default_download_path,
  );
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

// The folder the adding dialogs propose for a download of this category (null: none). A category's own folder is
// the user's choice for it and comes first. Otherwise, while the setting remember_last_path is on, the folder of
// the last download added; else the default folder, with the category's name for a category.
export async function proposedFolder(categoryId: string | null): Promise<string> {
  const item = categoryId === null ? undefined : useCategoriesStore.getState().categories.get(categoryId);
  if (item?.customPath) return expandHome(item.customPath);
  const last = useSettingsStore.getState().settings.remember_last_path ? lastDownloadFolder() : null;
  return last ?? categoryFolder(categoryId);
}
