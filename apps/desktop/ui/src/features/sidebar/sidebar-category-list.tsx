import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { openCategoryFolder } from '@/actions/open-category-folder';
import { CategoryDialog } from '@/components/category-dialog';
import { normalizeCategoryIcon } from '@/components/category-icons';
import { RowContextMenu, RowMenuButton, type RowMenuEntry } from '@/features/sidebar/row-menu';
import { SectionHeader } from '@/features/sidebar/section-header';
import { SidebarDropTarget } from '@/features/sidebar/sidebar-drop-target';
import { SidebarRow } from '@/features/sidebar/sidebar-row';
import { categoryDisplayName, type Category } from '@/lib/categories/category';
import { useCategoriesStore } from '@/stores/categories-store';
import { useUiStore } from '@/stores/ui-store';

interface EditorState {
  open: boolean;
  category?: Category | undefined;
}

export function SidebarCategoryList({ mini }: { mini: boolean }) {
  const { t } = useTranslation();
  const categories = useCategoriesStore((state) => state.categories);
  const selectedCategoryId = useCategoriesStore((state) => state.selectedCategoryId);
  const setSelectedCategory = useCategoriesStore((state) => state.setSelectedCategory);
  const [expanded, setExpanded] = useState(true);
  const [editor, setEditor] = useState<EditorState>({ open: false });

  const entriesOf = (item: Category, name: string): RowMenuEntry[] => [
    { label: t('categories.openFolder'), icon: 'folder-open', onSelect: () => void openCategoryFolder(item.id) },
    'separator',
    { label: t('categories.editCategory'), icon: 'pencil', onSelect: () => setEditor({ open: true, category: item }) },
    'separator',
    {
      label: t('categories.deleteCategory'),
      icon: 'trash',
      danger: true,
      onSelect: () =>
        useUiStore.getState().openConfirmDialog({
          title: t('categories.deleteCategory'),
          description: t('settings.deleteCategoryConfirm', { name }),
          confirmLabel: t('common.delete'),
          variant: 'destructive',
          onConfirm: () => useCategoriesStore.getState().removeCategory(item.id),
        }),
    },
  ];

  return (
    <section className="flex flex-col gap-1">
      {mini ? null : (
        <SectionHeader
          title={t('sidebar.categories')}
          count={categories.size}
          expanded={expanded}
          onToggle={() => setExpanded(!expanded)}
        />
      )}
      {expanded || mini ? (
        <div className="flex flex-col gap-1">
          <SidebarRow
            icon="folder"
            label={t('sidebar.allCategories')}
            active={selectedCategoryId === null}
            mini={mini}
            onClick={() => setSelectedCategory(null)}
          />
          {[...categories.values()].map((item) => {
            const name = categoryDisplayName(item, t);
            const entries = entriesOf(item, name);
            return (
              <SidebarDropTarget key={item.id} type="category" id={item.id}>
                <RowContextMenu entries={entries}>
                  <SidebarRow
                    icon={normalizeCategoryIcon(item.icon || item.id, item.name)}
                    label={name}
                    active={selectedCategoryId === item.id}
                    mini={mini}
                    trailing={<RowMenuButton label={name} entries={entries} />}
                    onClick={() => setSelectedCategory(item.id)}
                  />
                </RowContextMenu>
              </SidebarDropTarget>
            );
          })}
          {mini ? null : (
            <SidebarRow icon="plus" label={t('categories.addCategory')} onClick={() => setEditor({ open: true })} />
          )}
        </div>
      ) : null}
      <CategoryDialog
        open={editor.open}
        editCategory={editor.category}
        onOpenChange={(open) => setEditor((current) => ({ ...current, open }))}
      />
    </section>
  );
}
