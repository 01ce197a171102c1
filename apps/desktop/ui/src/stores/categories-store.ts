import { create } from 'zustand';
import { category, categoryIdPattern, defaultCategories, type Category } from '@/lib/categories/category';
import { log } from '@/lib/log';
import { readStoredState, writeStoredState } from '@/lib/storage/stored-state';

export const categoriesKey = 'corvantile-categories';
export const corruptCategoriesWarning =
  '[Categories] Found corrupted category data with invalid IDs, resetting to defaults';

export interface CategoriesState {
  // In insertion order: the defaults, then categories in the order they were created.
  categories: ReadonlyMap<string, Category>;
  // The category the download list is narrowed to, or null for all.
  selectedCategoryId: string | null;
  addCategory(item: Category): void;
  updateCategory(id: string, changes: Partial<Category>): void;
  removeCategory(id: string): void;
  setSelectedCategory(id: string | null): void;
  resetToDefaults(): void;
}

type StoredCategories = Pick<CategoriesState, 'categories' | 'selectedCategoryId'>;

function defaults(): StoredCategories {
  return { categories: defaultCategories(), selectedCategoryId: null };
}

// The stored categories, or the six defaults when there are none or they cannot be trusted: one pair that is
// not [id, category] with a well-formed id throws the whole list away.
export function restoreCategories(): StoredCategories {
  const state = readStoredState(categoriesKey) as { categories?: unknown; selectedCategoryId?: unknown } | undefined;
  if (typeof state !== 'object' || state === null) return defaults();
  const pairs = Array.isArray(state.categories) ? (state.categories as unknown[]) : [];
  const categories = new Map<string, Category>();
  for (const pair of pairs) {
    const [id, value] = Array.isArray(pair) ? (pair as unknown[]) : [];
    const parsed = category.safeParse(value);
    if (typeof id !== 'string' || !categoryIdPattern.test(id) || !parsed.success || parsed.data.id !== id) {
      log.warn(corruptCategoriesWarning);
      return defaults();
    }
    categories.set(id, parsed.data);
  }
  const selected = typeof state.selectedCategoryId === 'string' ? state.selectedCategoryId : null;
  return { categories: categories.size > 0 ? categories : defaultCategories(), selectedCategoryId: selected };
}

function persist({ categories, selectedCategoryId }: StoredCategories): void {
  writeStoredState(categoriesKey, { categories: [...categories], selectedCategoryId });
}

// Every change installs a new map, so views holding the previous one see it, and is written at once.
export const useCategoriesStore = create<CategoriesState>()((set, get) => {
  const change = (next: Partial<StoredCategories>) => {
    set(next);
    persist(get());
  };
  return {
    ...restoreCategories(),
    addCategory(item) {
      change({ categories: new Map(get().categories).set(item.id, item) });
    },
    updateCategory(id, changes) {
      const known = get().categories.get(id);
      if (!known) return;
      const merged: Category = { ...known, ...changes, id };
      if (!merged.customPath) delete merged.customPath;
      change({ categories: new Map(get().categories).set(id, merged) });
    },
    removeCategory(id) {
      const categories = new Map(get().categories);
      categories.delete(id);
      const selectedCategoryId = get().selectedCategoryId === id ? null : get().selectedCategoryId;
      change({ categories, selectedCategoryId });
    },
    setSelectedCategory(id) {
      change({ selectedCategoryId: id });
    },
    resetToDefaults() {
      change(defaults());
    },
  };
});
