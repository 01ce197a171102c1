import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { Icon } from '@/components/ui/icon';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { Switch } from '@/components/ui/switch';
import { categoryDisplayName } from '@/lib/categories/category';
import { queueDisplayName } from '@/lib/queue-display-name';
import { useCategoriesStore } from '@/stores/categories-store';
import { useQueuesStore } from '@/stores/queues-store';

const noCategory = 'none';

export interface FolderFieldProps {
  folder: string;
  // The category whose folder the switch would remember, shown only while the folder was set by hand.
  rememberFor: string | null;
  remember: boolean;
  onType(folder: string): void;
  onBrowse(): void;
  onRemember(on: boolean): void;
}

export function FolderField(props: FolderFieldProps) {
  const { t } = useTranslation();
  const rememberName = useCategoriesStore((state) =>
    props.rememberFor === null ? undefined : state.categories.get(props.rememberFor)?.name,
  );
  return (
    <div className="grid gap-2">
      <Label htmlFor="destination" className="flex items-center gap-2">
        <Icon name="folder" className="size-4" />
        {t('newDownload.saveTo')}
      </Label>
      <div className="flex gap-2">
        <Input
          id="destination"
          dir="ltr"
          className="text-start"
          value={props.folder}
          placeholder={t('newDownload.destinationPlaceholder')}
          onChange={(event) => props.onType(event.target.value)}
        />
        <Button type="button" variant="outline" onClick={props.onBrowse}>
          {t('newDownload.browse')}
        </Button>
      </div>
      {props.rememberFor !== null ? (
        <div className="flex items-center gap-2">
          <Switch id="remember-path" checked={props.remember} onCheckedChange={props.onRemember} />
          <Label htmlFor="remember-path" className="flex items-center gap-1.5 text-sm font-normal">
            <Icon name="save" className="size-3.5" />
            {t('newDownload.rememberPath', { category: rememberName ?? t('newDownload.thisCategory') })}
          </Label>
        </div>
      ) : null}
    </div>
  );
}

export function CategoryField(props: { categoryId: string | null; onChoose(categoryId: string | null): void }) {
  const { t } = useTranslation();
  const categories = useCategoriesStore((state) => state.categories);
  return (
    <div className="grid gap-2">
      <Label htmlFor="category" className="flex items-center gap-2">
        <Icon name="tag" className="size-4" />
        {t('newDownload.category')}
        {props.categoryId !== null ? (
          <span className="text-xs font-normal text-dark-500">{t('newDownload.autoDetected')}</span>
        ) : null}
      </Label>
      <Select
        value={props.categoryId ?? noCategory}
        onValueChange={(value) => props.onChoose(value === noCategory ? null : value)}
      >
        <SelectTrigger id="category">
          <SelectValue placeholder={t('newDownload.selectCategory')} />
        </SelectTrigger>
        <SelectContent>
          <SelectItem value={noCategory}>{t('newDownload.noCategory')}</SelectItem>
          {[...categories.values()].map((item) => (
            <SelectItem key={item.id} value={item.id}>
              <span className="flex items-center gap-2">
                <span aria-hidden className="size-2 rounded-full bg-dark-400" />
                {categoryDisplayName(item, t)}
              </span>
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </div>
  );
}

export function QueueField(props: { queueId: string; onChoose(queueId: string): void }) {
  const { t } = useTranslation();
  const queues = useQueuesStore((state) => state.queues);
  return (
    <div className="grid gap-2">
      <Label htmlFor="queue">{t('newDownload.queue')}</Label>
      <Select value={props.queueId} onValueChange={props.onChoose}>
        <SelectTrigger id="queue">
          <SelectValue placeholder={t('newDownload.selectQueue')} />
        </SelectTrigger>
        <SelectContent>
          {[...queues.values()].map((queue) => (
            <SelectItem key={queue.id} value={queue.id}>
              <span className="flex items-center gap-2">
                <span
                  aria-hidden
                  className="size-2.5 rounded-full bg-dark-400"
                  style={queue.color ? { backgroundColor: queue.color } : undefined}
                />
                {queueDisplayName(queue, t)}
              </span>
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </div>
  );
}

// A stream is saved where the back end keeps streams: its default folder and queue, whatever is chosen here.
export function StreamDestination({ folder }: { folder: string }) {
  const { t } = useTranslation();
  return (
    <div data-testid="stream-destination" className="grid gap-1 text-sm text-dark-600 dark:text-dark-300">
      <span className="flex items-center gap-2">
        <Icon name="folder" className="size-4" />
        {t('newDownload.streamDestination')}
      </span>
      <span className="truncate font-medium text-dark-800 dark:text-dark-100">
        <bdi dir="ltr">{folder}</bdi>
      </span>
    </div>
  );
}
