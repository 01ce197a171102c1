import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { CategoryDialog } from '@/components/category-dialog';
import { normalizeCategoryIcon } from '@/components/category-icons';
import { Button } from '@/components/ui/button';
import { Icon } from '@/components/ui/icon';
import { Label } from '@/components/ui/label';
import { Separator } from '@/components/ui/separator';
import { FolderField, Section } from '@/features/settings/setting-controls';
import { categoryDisplayName, type Category } from '@/lib/categories/category';
import { useCategoriesStore } from '@/stores/categories-store';
import { Tooltip } from '@/components/ui/tooltip';

const shownExtensions = 8;

// Folders typed here wait for Save; creating, editing and deleting a category act at once.
export function CategoriesTab(props: {
  folders: ReadonlyMap<string, string>;
  setFolder(id: string, folder: string): void;
}) {
  const { t } = useTranslation();
  const categories = useCategoriesStore((state) => state.categories);
  const [editor, setEditor] = useState<{ open: boolean; category?: Category }>({ open: false });
  return (
    <Section title={t('settings.categoriesTitle')} description={t('settings.categoriesDesc')}>
      <div>
        <Button type="button" variant="outline" size="sm" onClick={() => setEditor({ open: true })}>
          <Icon name="plus" className="size-4" />
          {t('settings.newCategory')}
        </Button>
      </div>
      {categories.size === 0 ? (
        <div className="flex flex-col items-center gap-2 py-8 text-center text-muted-foreground">
          <Icon name="tag" className="size-8" />
          <p className="text-sm font-medium">{t('settings.noCategoriesTitle')}</p>
          <p className="text-xs">{t('settings.noCategoriesHint')}</p>
        </div>
      ) : (
        [...categories.values()].map((category) => (
          <CategoryCard
            key={category.id}
            category={category}
            folder={props.folders.get(category.id) ?? ''}
            setFolder={(folder) => props.setFolder(category.id, folder)}
            onEdit={() => setEditor({ open: true, category })}
          />
        ))
      )}
      <CategoryDialog
        open={editor.open}
        editCategory={editor.category}
        onOpenChange={(open) => setEditor((current) => ({ ...current, open }))}
      />
    </Section>
  );
}

function CategoryCard(props: { category: Category; folder: string; setFolder(folder: string): void; onEdit(): void }) {
  const { t } = useTranslation();
  const { category, folder } = props;
  const name = categoryDisplayName(category, t);
  const extensions =
    category.extensions.length === 0
      ? t('settings.noCategoryExtensions')
      : category.extensions.slice(0, shownExtensions).join(', ') +
        (category.extensions.length > shownExtensions ? '...' : '');
  const remove = () => {
    if (window.confirm(t('settings.deleteCategoryConfirm', { name })))
      useCategoriesStore.getState().removeCategory(category.id);
  };
  return (
    <div className="grid gap-3 rounded-md border p-4" data-testid="category-card">
      <div className="flex items-center gap-3">
        <span className="flex size-8 shrink-0 items-center justify-center rounded-md" style={{ color: category.color }}>
          <Icon name={normalizeCategoryIcon(category.icon || category.id, category.name)} className="size-5" />
        </span>
        <div className="grid min-w-0 flex-1 gap-0.5">
          <span className="truncate text-sm font-medium">{name}</span>
          <span className="truncate text-xs text-muted-foreground" dir="ltr">
            {extensions}
          </span>
        </div>
        <Tooltip label={t('settings.editCategory')}>
          <Button
            type="button"
            variant="ghost"
            size="icon"
            aria-label={t('settings.editCategory')}
            onClick={props.onEdit}
          >
            <Icon name="pencil" className="size-4" />
          </Button>
        </Tooltip>
        <Tooltip label={t('settings.deleteCategory')}>
          <Button type="button" variant="ghost" size="icon" aria-label={t('settings.deleteCategory')} onClick={remove}>
            <Icon name="trash" className="size-4 text-destructive" />
          </Button>
        </Tooltip>
      </div>
      <Separator />
      <Label htmlFor={`category-folder-${category.id}`}>{t('settings.categoryDownloadPath')}</Label>
      <FolderField
        id={`category-folder-${category.id}`}
        value={folder}
        placeholder={t('settings.categoryPathPlaceholder')}
        pickerTitle={t('settings.selectCategoryPathTitle')}
        startFolder={folder || undefined}
        onChange={props.setFolder}
        extra={
          folder === '' ? null : (
            <Tooltip label={t('settings.resetToDefault')}>
              <Button
                type="button"
                variant="ghost"
                size="icon"
                aria-label={t('settings.resetToDefault')}
                onClick={() => props.setFolder('')}
              >
                <Icon name="refresh" className="size-4" />
              </Button>
            </Tooltip>
          )
        }
      />
    </div>
  );
}
