import { moveToCategory, moveToQueue } from '@/actions/move-downloads';
import { i18n } from '@/i18n/i18n';
import { categoryDisplayName } from '@/lib/categories/category';
import type { RowDropTarget } from '@/lib/row-drag';
import { useCategoriesStore } from '@/stores/categories-store';

// Rows dropped on a sidebar queue or category move there; a category is said by the name the sidebar shows.
export function dropRows(ids: readonly string[], target: RowDropTarget): void {
  if (target.kind === 'queue') {
    void moveToQueue(ids, target.key, ids.length === 1 ? 'row' : 'count');
    return;
  }
  const categories = [...useCategoriesStore.getState().categories.values()];
  const category =
    categories.find((entry) => entry.id === target.key) ?? categories.find((entry) => entry.name === target.key);
  if (category)
    void moveToCategory(ids, { id: category.id, displayName: categoryDisplayName(category, (key) => i18n.t(key)) });
}
