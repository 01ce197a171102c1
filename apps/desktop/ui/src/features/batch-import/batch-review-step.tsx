import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { DialogFooter } from '@/components/ui/dialog';
import { Icon } from '@/components/ui/icon';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { Switch } from '@/components/ui/switch';
import { addSelectedRows } from '@/features/batch-import/add-batch';
import { selectedRows, totalSize } from '@/features/batch-import/batch-rows';
import { BatchReviewList } from '@/features/batch-import/batch-review-list';
import {
  checkAllRows,
  chooseCategory,
  closeBatchDialog,
  editLinks,
  reprobe,
  setFolderByHand,
  setHideHtmlPages,
  setQueue,
  useBatchSession,
} from '@/features/batch-import/batch-session';
import { browseForFolder } from '@/features/batch-import/browse-folder';
import { categoryDisplayName } from '@/lib/categories/category';
import { queueDisplayName } from '@/lib/queue-display-name';
import { useBatchImportStore } from '@/stores/batch-import-store';
import { useCategoriesStore } from '@/stores/categories-store';
import { useQueuesStore } from '@/stores/queues-store';
import { useUiStore } from '@/stores/ui-store';
import { formatBytes } from '@/utils/format';
import { Tooltip } from '@/components/ui/tooltip';

const createNew = '__create__';
const noCategory = 'none';

export function BatchReviewStep({ onCreateCategory }: { onCreateCategory(): void }) {
  const { t } = useTranslation();
  return (
    <>
      <div className="grid gap-4 md:grid-cols-2">
        <FolderField />
        <div className="grid grid-cols-2 gap-4">
          <CategoryField onCreate={onCreateCategory} />
          <QueueField />
        </div>
      </div>
      <ToolRow />
      <BatchReviewList />
      <DialogFooter>
        <Button
          type="button"
          variant="secondary"
          onClick={closeBatchDialog}
          disabled={useBatchSession((state) => state.adding)}
        >
          {t('common.cancel')}
        </Button>
        <AddButton />
      </DialogFooter>
    </>
  );
}

function FolderField() {
  const { t } = useTranslation();
  const folder = useBatchSession((state) => state.folder);
  return (
    <div className="grid gap-2">
      <Label htmlFor="batch-destination">{t('batchImport.saveTo')}</Label>
      <div className="flex gap-2">
        <Input
          id="batch-destination"
          dir="ltr"
          value={folder}
          placeholder={t('batchImport.destinationPlaceholder')}
          onChange={(event) => setFolderByHand(event.target.value)}
        />
        <Tooltip label={t('batchImport.browse')}>
          <Button
            type="button"
            variant="outline"
            size="icon"
            className="shrink-0"
            aria-label={t('batchImport.browse')}
            onClick={() => void browseForFolder()}
          >
            <Icon name="folder" className="size-4" />
          </Button>
        </Tooltip>
      </div>
    </div>
  );
}

function Dot({ color }: { color: string }) {
  return <span aria-hidden className="size-2.5 shrink-0 rounded-full" style={{ backgroundColor: color }} />;
}

function CategoryField({ onCreate }: { onCreate(): void }) {
  const { t } = useTranslation();
  const categoryId = useBatchSession((state) => state.categoryId);
  const categories = useCategoriesStore((state) => state.categories);
  const choose = (value: string) => {
    if (value === createNew) onCreate();
    else void chooseCategory(value === noCategory ? null : value);
  };
  return (
    <div className="grid min-w-0 gap-2">
      <Label htmlFor="batch-category">{t('batchImport.category')}</Label>
      <Select value={categoryId ?? noCategory} onValueChange={choose}>
        <SelectTrigger id="batch-category">
          <SelectValue placeholder={t('batchImport.selectCategory')} />
        </SelectTrigger>
        <SelectContent>
          <SelectItem value={noCategory}>{t('batchImport.noCategory')}</SelectItem>
          <SelectItem value={createNew}>{t('batchImport.createNew')}</SelectItem>
          {[...categories.values()].map((item) => (
            <SelectItem key={item.id} value={item.id}>
              <span className="flex items-center gap-2">
                <Dot color={item.color} />
                {categoryDisplayName(item, t)}
              </span>
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </div>
  );
}

function QueueField() {
  const { t } = useTranslation();
  const queueId = useBatchSession((state) => state.queueId);
  const queues = useQueuesStore((state) => state.queues);
  const choose = (value: string) => {
    if (value === createNew) useUiStore.getState().openQueueEditor(null);
    else setQueue(value);
  };
  return (
    <div className="grid min-w-0 gap-2">
      <Label htmlFor="batch-queue">{t('batchImport.queue')}</Label>
      <Select value={queueId} onValueChange={choose}>
        <SelectTrigger id="batch-queue">
          <SelectValue placeholder={t('batchImport.selectQueue')} />
        </SelectTrigger>
        <SelectContent>
          <SelectItem value={createNew}>{t('batchImport.createNew')}</SelectItem>
          {[...queues.values()].map((queue) => (
            <SelectItem key={queue.id} value={queue.id}>
              <span className="flex items-center gap-2">
                <Dot color={queue.color} />
                {queueDisplayName(queue, t)}
              </span>
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </div>
  );
}

function ToolRow() {
  const { t } = useTranslation();
  const hideHtml = useBatchImportStore((state) => state.hideHtmlPages);
  const startImmediately = useBatchImportStore((state) => state.startImmediately);
  return (
    <div className="flex flex-wrap items-center gap-2">
      <Button type="button" variant="outline" size="sm" onClick={editLinks}>
        {t('batchImport.editLinks')}
      </Button>
      <Button type="button" variant="outline" size="sm" onClick={() => checkAllRows(true)}>
        {t('batchImport.selectAll')}
      </Button>
      <Button type="button" variant="outline" size="sm" onClick={() => checkAllRows(false)}>
        {t('batchImport.selectNone')}
      </Button>
      <Button type="button" variant="outline" size="sm" onClick={reprobe}>
        {t('batchImport.reprobe')}
      </Button>
      <span className="flex items-center gap-2">
        <Switch id="hide-html" checked={hideHtml} onCheckedChange={setHideHtmlPages} />
        <Label htmlFor="hide-html">{t('batchImport.hideHtml')}</Label>
      </span>
      <span className="flex items-center gap-2">
        <Switch
          id="start-immediately"
          checked={startImmediately}
          onCheckedChange={(on) => useBatchImportStore.getState().setStartImmediately(on)}
        />
        <Label htmlFor="start-immediately">{t('batchImport.startImmediately')}</Label>
      </span>
      <Summary />
    </div>
  );
}

function useSelection() {
  const rows = useBatchSession((state) => state.rows);
  const hideHtml = useBatchImportStore((state) => state.hideHtmlPages);
  const chosen = selectedRows(rows, hideHtml);
  return { count: chosen.length, total: totalSize(chosen) };
}

function Summary() {
  const { t } = useTranslation();
  const { count, total } = useSelection();
  return (
    <span className="ms-auto text-sm text-dark-500 dark:text-dark-400" data-testid="batch-summary">
      {t('toolbar.selected', { n: count })}
      {total > 0 ? (
        <>
          {' • '}
          <bdi dir="ltr">{formatBytes(total)}</bdi>
        </>
      ) : null}
    </span>
  );
}

function AddButton() {
  const { t } = useTranslation();
  const { count } = useSelection();
  const adding = useBatchSession((state) => state.adding);
  return (
    <Button type="button" disabled={count === 0 || adding} onClick={() => void addSelectedRows()}>
      {adding ? (
        <span className="size-4 animate-spin rounded-full border-2 border-white/40 border-t-white" aria-hidden />
      ) : null}
      {adding ? t('batchImport.adding') : t('batchImport.addN', { n: count })}
    </Button>
  );
}
