import { clampSettingNumbers } from '@/features/settings/settings-numbers';
import type { Category } from '@/lib/categories/category';
import { useCategoriesStore } from '@/stores/categories-store';
import { useSettingsStore, type Settings } from '@/stores/settings-store';

// One folder text per category: its own folder, or the empty text when it uses the default one.
export function categoryFolders(categories: ReadonlyMap<string, Category>): Map<string, string> {
  return new Map([...categories.values()].map((category) => [category.id, category.customPath ?? '']));
}

// Sends the working copy (numbers put into their ranges) and waits for the back end; only once it has accepted do
// the store and the changed category folders take the new values. A refusal reaches the caller.
export async function saveSettings(working: Settings, folders: ReadonlyMap<string, string>): Promise<void> {
  await useSettingsStore.getState().commitSettings(clampSettingNumbers(working));
  const store = useCategoriesStore.getState();
  for (const [id, folder] of folders) {
    const category = store.categories.get(id);
    if (!category || folder === (category.customPath ?? '')) continue;
    store.updateCategory(id, { customPath: folder === '' ? undefined : folder });
  }
}
