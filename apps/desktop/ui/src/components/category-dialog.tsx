import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { normalizeCategoryIcon, pickerIcons, type PickerIcon } from '@/components/category-icons';
import { Button } from '@/components/ui/button';
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from '@/components/ui/dialog';
import { Icon } from '@/components/ui/icon';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { newCategoryColor, type Category } from '@/lib/categories/category';
import { parseExtensions } from '@/lib/categories/file-category';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useCategoriesStore } from '@/stores/categories-store';
import { cn } from '@/utils/class-names';

export interface CategoryDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  // The category to edit; none to create one.
  editCategory?: Category | undefined;
  onCategoryCreated?(id: string): void;
}

interface Fields {
  name: string;
  color: string;
  icon: PickerIcon;
  extensions: string;
  customPath: string;
}

function fieldsOf(item: Category | undefined): Fields {
  if (!item) return { name: '', color: newCategoryColor, icon: 'folder', extensions: '', customPath: '' };
  return {
    name: item.name,
    color: item.color,
    icon: normalizeCategoryIcon(item.icon || item.id, item.name),
    extensions: item.extensions.join(', '),
    customPath: item.customPath ?? '',
  };
}

// Creates a category, or edits or deletes one. The form lives only while the dialog is open and starts anew
// for another category, so nothing typed survives a close.
export function CategoryDialog({ open, onOpenChange, editCategory, onCategoryCreated }: CategoryDialogProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-[425px]">
        <CategoryForm
          key={editCategory?.id ?? 'new'}
          onOpenChange={onOpenChange}
          editCategory={editCategory}
          onCategoryCreated={onCategoryCreated}
        />
      </DialogContent>
    </Dialog>
  );
}

function CategoryForm({ onOpenChange, editCategory, onCategoryCreated }: Omit<CategoryDialogProps, 'open'>) {
  const { t } = useTranslation();
  const [fields, setFields] = useState<Fields>(() => fieldsOf(editCategory));
  const change = (changes: Partial<Fields>) => setFields((current) => ({ ...current, ...changes }));

  const pickFolder = async () => {
    try {
      const title = t('categoryDialog.selectFolderTitle', {
        name: fields.name || t('categoryDialog.categoryFallback'),
      });
      const [chosen] = await host().operation('dialog.open', { title, directory: true, multiple: false });
      if (chosen !== undefined) change({ customPath: chosen });
    } catch (error) {
      log.error('Failed to open folder picker:', errorText(error));
    }
  };

  const save = () => {
    if (fields.name.trim() === '') return;
    try {
      const changes = {
        name: fields.name,
        color: fields.color,
        icon: fields.icon,
        extensions: parseExtensions(fields.extensions),
        customPath: fields.customPath || undefined,
      };
      const store = useCategoriesStore.getState();
      if (editCategory) {
        store.updateCategory(editCategory.id, changes);
        onOpenChange(false);
      } else {
        const created: Category = { id: crypto.randomUUID(), ...changes };
        if (created.customPath === undefined) delete created.customPath;
        store.addCategory(created);
        onOpenChange(false);
        onCategoryCreated?.(created.id);
      }
    } catch (error) {
      log.error('Failed to save category:', errorText(error));
    }
  };

  const remove = () => {
    if (!editCategory) return;
    useCategoriesStore.getState().removeCategory(editCategory.id);
    onOpenChange(false);
  };

  // Saving is one store change: the "Saving…" state of a slower save never shows.
  const saveLabel = editCategory ? t('categoryDialog.saveChanges') : t('categoryDialog.createButton');
  return (
    <>
      <DialogHeader>
        <DialogTitle>{editCategory ? t('categoryDialog.editTitle') : t('categoryDialog.createTitle')}</DialogTitle>
        <DialogDescription>
          {editCategory ? t('categoryDialog.editDesc') : t('categoryDialog.createDesc')}
        </DialogDescription>
      </DialogHeader>
      <div className="grid gap-2">
        <Label htmlFor="category-name">{t('categoryDialog.name')}</Label>
        <Input
          id="category-name"
          value={fields.name}
          placeholder={t('categoryDialog.namePlaceholder')}
          onChange={(event) => change({ name: event.target.value })}
        />
      </div>
      <div className="grid gap-2">
        <Label id="category-icon-label">{t('categoryDialog.icon')}</Label>
        <div role="radiogroup" aria-labelledby="category-icon-label" className="grid grid-cols-8 gap-1">
          {pickerIcons.map((icon) => (
            <button
              key={icon}
              type="button"
              role="radio"
              aria-checked={fields.icon === icon}
              aria-label={t(`categoryDialog.icons.${icon}`)}
              onClick={() => change({ icon })}
              className={cn(
                'flex size-9 items-center justify-center rounded-md text-dark-600 hover:bg-dark-100 dark:text-dark-300 dark:hover:bg-dark-750',
                fields.icon === icon &&
                  'bg-primary-100 text-primary-700 ring-2 ring-primary-500 dark:bg-primary-900 dark:text-primary-300',
              )}
            >
              <Icon name={icon} className="size-5" />
            </button>
          ))}
        </div>
      </div>
      <div className="grid gap-2">
        <Label htmlFor="extensions" className="flex items-center gap-2">
          <Icon name="document-text" className="size-4" />
          {t('categoryDialog.fileExtensions')}
        </Label>
        <Input
          id="extensions"
          value={fields.extensions}
          placeholder={t('categoryDialog.extensionsPlaceholder')}
          onChange={(event) => change({ extensions: event.target.value })}
        />
        <p className="text-xs text-dark-500">{t('categoryDialog.extensionsHint')}</p>
      </div>
      <div className="grid gap-2">
        <Label htmlFor="custom-path">{t('categoryDialog.customPath')}</Label>
        <div className="flex gap-2">
          <Input
            id="custom-path"
            value={fields.customPath}
            placeholder={t('categoryDialog.customPathPlaceholder')}
            onChange={(event) => change({ customPath: event.target.value })}
          />
          <Button
            type="button"
            variant="outline"
            size="icon"
            aria-label={t('categoryDialog.selectFolderTitle', {
              name: fields.name || t('categoryDialog.categoryFallback'),
            })}
            onClick={() => void pickFolder()}
          >
            <Icon name="folder" className="size-4" />
          </Button>
        </div>
        <p className="text-xs text-dark-500">{t('categoryDialog.customPathHint')}</p>
      </div>
      <DialogFooter className="sm:justify-between">
        {editCategory ? (
          <Button type="button" variant="destructive" onClick={remove}>
            <Icon name="trash" className="size-4" />
            {t('common.delete')}
          </Button>
        ) : (
          <span />
        )}
        <div className="flex gap-3">
          <Button type="button" variant="secondary" onClick={() => onOpenChange(false)}>
            {t('common.cancel')}
          </Button>
          <Button type="button" disabled={fields.name.trim() === ''} onClick={save}>
            <Icon name="save" className="size-4" />
            {saveLabel}
          </Button>
        </div>
      </DialogFooter>
    </>
  );
}
