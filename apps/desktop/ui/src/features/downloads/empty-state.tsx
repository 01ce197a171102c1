import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { Icon } from '@/components/ui/icon';
import { useUiStore } from '@/stores/ui-store';

// What the main area shows without rows: a welcome while there is no download at all, else a no-match note.
export function EmptyState({ hasAnyDownloads }: { hasAnyDownloads: boolean }) {
  const { t } = useTranslation();
  if (hasAnyDownloads) {
    return (
      <div
        data-empty-state="no-match"
        className="flex h-full flex-col items-center justify-center gap-2 text-muted-foreground"
      >
        <Icon name="download" className="size-12 opacity-50" />
        <p className="font-medium">{t('downloads.empty.noMatch.title')}</p>
        <p className="text-sm">{t('downloads.empty.noMatch.hint')}</p>
      </div>
    );
  }
  return (
    <div
      data-empty-state="welcome"
      className="mx-auto flex h-full max-w-md flex-col items-center justify-center gap-4 px-4 text-center"
    >
      <div className="relative flex size-28 items-center justify-center rounded-2xl bg-dark-100 dark:bg-dark-750">
        <Icon name="download" className="size-14 text-primary" />
        <Icon name="link" className="absolute end-2 bottom-2 size-5 text-primary" />
        <Icon name="lightning-bolt" className="absolute start-2 top-2 size-4 text-amber-500" />
      </div>
      <h2 className="text-xl font-semibold">{t('welcome.title')}</h2>
      <p className="text-sm text-muted-foreground">{t('welcome.subtitle')}</p>
      <div className="flex w-full flex-col gap-2 sm:flex-row">
        <Button size="lg" className="flex-1" onClick={() => useUiStore.getState().setShowNewDownloadDialog(true)}>
          <Icon name="download" className="size-4" />
          {t('welcome.addDownload')}
        </Button>
        <Button
          size="lg"
          variant="outline"
          className="flex-1"
          onClick={() => useUiStore.getState().setShowBatchImportDialog(true)}
        >
          <Icon name="folder-download" className="size-4" />
          {t('welcome.importLinks')}
        </Button>
      </div>
      <p className="text-xs text-muted-foreground">{t('welcome.tip')}</p>
    </div>
  );
}
