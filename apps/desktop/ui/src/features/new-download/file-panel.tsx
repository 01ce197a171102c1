import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { Icon } from '@/components/ui/icon';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { displayName, type DialogFields } from '@/features/new-download/dialog-fields';
import { probedSizeText } from '@/features/new-download/size-line';

type FileView = Pick<DialogFields, 'detectedName' | 'customName' | 'customFlag' | 'renameOpen' | 'size' | 'probing'>;

export interface FilePanelProps {
  fields: FileView;
  onToggleRename(): void;
  onRename(name: string): void;
  onResetName(): void;
}

// The probed file: its name (or the user's), its size, and the rename field.
export function FilePanel({ fields, onToggleRename, onRename, onResetName }: FilePanelProps) {
  const { t } = useTranslation();
  const sizeLine = fields.size ? probedSizeText(fields.size) : fields.probing ? t('newDownload.adding') : '—';
  return (
    <div
      data-testid="file-panel"
      className="grid grid-cols-1 gap-3 rounded-md border border-dark-200 p-3 dark:border-dark-700"
    >
      <div className="flex items-center gap-3">
        <Icon name="document" className="size-8 shrink-0 text-dark-400" />
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-2">
            <span dir="auto" className="truncate text-sm font-medium text-dark-900 dark:text-dark-100">
              {displayName(fields)}
            </span>
            {fields.customFlag ? (
              <span className="shrink-0 rounded bg-primary-100 px-1.5 text-xs text-primary-800 dark:bg-primary-900 dark:text-primary-200">
                {t('newDownload.customBadge')}
              </span>
            ) : null}
          </div>
          <span data-testid="size-line" dir="ltr" className="text-xs text-dark-500">
            {sizeLine}
          </span>
        </div>
        <Button
          type="button"
          variant="ghost"
          size="sm"
          aria-expanded={fields.renameOpen}
          aria-controls="custom-filename"
          onClick={onToggleRename}
        >
          {fields.renameOpen ? t('newDownload.less') : t('newDownload.rename')}
          <Icon name={fields.renameOpen ? 'chevron-up' : 'chevron-down'} className="size-4" />
        </Button>
      </div>
      {fields.renameOpen ? (
        <div className="grid gap-2">
          <Label htmlFor="custom-filename">{t('newDownload.fileName')}</Label>
          <Input
            id="custom-filename"
            dir="auto"
            value={fields.customName}
            placeholder={t('newDownload.filenamePlaceholder')}
            onChange={(event) => onRename(event.target.value)}
          />
          {fields.customFlag && fields.customName !== fields.detectedName ? (
            <div className="flex items-center justify-between gap-2 text-xs text-dark-500">
              <span className="truncate">{t('newDownload.original', { name: fields.detectedName })}</span>
              <Button type="button" variant="ghost" size="sm" className="h-6" onClick={onResetName}>
                {t('newDownload.reset')}
              </Button>
            </div>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
