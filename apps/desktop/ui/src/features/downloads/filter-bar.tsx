import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { normalizeCategoryIcon } from '@/components/category-icons';
import { Button } from '@/components/ui/button';
import { Icon } from '@/components/ui/icon';
import { Tooltip } from '@/components/ui/tooltip';
import { Input } from '@/components/ui/input';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { categoryDisplayName } from '@/lib/categories/category';
import { queueDisplayName } from '@/lib/queue-display-name';
import { useCategoriesStore } from '@/stores/categories-store';
import { filters, sortKeys, type DownloadFilter, type SortKey } from '@/stores/download-record';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';

const all = 'all';
const filterOrder: readonly DownloadFilter[] = ['all', 'active', 'completed', 'paused', 'queued', 'failed'];
const sortOrder: readonly SortKey[] = ['date', 'name', 'size', 'progress', 'status'];

function BarSelect({
  label,
  value,
  onChange,
  lead,
  color,
  children,
}: {
  label: string;
  value: string;
  onChange(value: string): void;
  lead?: ReactNode;
  color?: string | undefined;
  children: ReactNode;
}) {
  return (
    <Select value={value} onValueChange={onChange}>
      <SelectTrigger aria-label={label} className="h-9 min-w-24 w-auto shrink-0" style={color ? { color } : undefined}>
        {lead}
        <SelectValue />
      </SelectTrigger>
      <SelectContent>{children}</SelectContent>
    </Select>
  );
}

// Narrows the list by status, queue, category and text, and sets its order.
export function FilterBar() {
  const { t } = useTranslation();
  const {
    filter,
    searchQuery,
    sortBy,
    sortOrder: order,
  } = useDownloadsStore(
    useShallow((state) => ({
      filter: state.filter,
      searchQuery: state.searchQuery,
      sortBy: state.sortBy,
      sortOrder: state.sortOrder,
    })),
  );
  const queues = useQueuesStore((state) => state.queues);
  const queueId = useQueuesStore((state) => state.selectedQueueId);
  const categories = useCategoriesStore((state) => state.categories);
  const categoryId = useCategoriesStore((state) => state.selectedCategoryId);
  const narrowed = filter !== 'all' || queueId !== null || categoryId !== null || searchQuery !== '';
  const downloads = () => useDownloadsStore.getState();

  return (
    // The sort and search group moves onto a line of its own when the window is too narrow for both groups.
    <div
      data-filter-bar
      className="flex flex-wrap items-center gap-2 border-b bg-white px-4 py-2 sm:px-6 dark:bg-dark-800"
    >
      <div className="flex flex-wrap items-center gap-2">
        <BarSelect
          label={t('filterBar.statusLabel')}
          value={filter}
          onChange={(value) =>
            filters.includes(value as DownloadFilter) && downloads().setFilter(value as DownloadFilter)
          }
          lead={filter === 'all' ? <Icon name="filter" className="size-5" /> : null}
        >
          {filterOrder.map((key) => (
            <SelectItem key={key} value={key}>
              {t(`filters.${key}`)}
            </SelectItem>
          ))}
        </BarSelect>
        <BarSelect
          label={t('filterBar.queueLabel')}
          value={queueId ?? all}
          onChange={(value) => useQueuesStore.getState().setSelectedQueue(value === all ? null : value)}
          lead={queueId === null ? <Icon name="collection" className="size-5" /> : null}
          color={queueId === null ? undefined : queues.get(queueId)?.color}
        >
          <SelectItem value={all}>{t('filterBar.allQueues')}</SelectItem>
          {[...queues.values()].map((queue) => (
            <SelectItem key={queue.id} value={queue.id}>
              {queueDisplayName(queue, t)}
            </SelectItem>
          ))}
        </BarSelect>
        <BarSelect
          label={t('filterBar.categoryLabel')}
          value={categoryId ?? all}
          onChange={(value) => useCategoriesStore.getState().setSelectedCategory(value === all ? null : value)}
          lead={categoryId === null ? <Icon name="folder" className="size-5" /> : null}
          color={categoryId === null ? undefined : categories.get(categoryId)?.color}
        >
          <SelectItem value={all}>{t('sidebar.allCategories')}</SelectItem>
          {[...categories.values()].map((category) => (
            <SelectItem key={category.id} value={category.id}>
              <span className="flex items-center gap-2">
                <Icon name={normalizeCategoryIcon(category.icon || category.id, category.name)} className="size-4" />
                {categoryDisplayName(category, t)}
              </span>
            </SelectItem>
          ))}
        </BarSelect>
        {narrowed ? (
          <Button
            variant="ghost"
            size="sm"
            onClick={() => {
              downloads().setFilter('all');
              downloads().setSearchQuery('');
              useQueuesStore.getState().setSelectedQueue(null);
              useCategoriesStore.getState().setSelectedCategory(null);
            }}
          >
            <Icon name="x" className="size-4" />
            {t('common.clear')}
          </Button>
        ) : null}
      </div>
      <div className="ms-auto flex shrink-0 items-center gap-2">
        <BarSelect
          label={t('filterBar.sortLabel')}
          value={sortBy}
          onChange={(value) => sortKeys.includes(value as SortKey) && downloads().setSortBy(value as SortKey)}
          lead={<Icon name="switch-vertical" className="size-5" />}
        >
          {sortOrder.map((key) => (
            <SelectItem key={key} value={key}>
              {t(`sort.${key}`)}
            </SelectItem>
          ))}
        </BarSelect>
        <Tooltip label={order === 'asc' ? t('sort.ascending') : t('sort.descending')}>
          <Button
            variant="outline"
            size="icon"
            aria-label={order === 'asc' ? t('sort.ascending') : t('sort.descending')}
            onClick={() => downloads().setSortOrder(order === 'asc' ? 'desc' : 'asc')}
          >
            <Icon name={order === 'asc' ? 'sort-ascending' : 'sort-descending'} className="size-5" />
          </Button>
        </Tooltip>
        <div className="relative w-40 sm:w-56">
          <Icon
            name="search"
            className="pointer-events-none absolute start-2 top-1/2 size-5 -translate-y-1/2 text-muted-foreground"
          />
          <Input
            type="search"
            aria-label={t('filterBar.searchLabel')}
            placeholder={t('common.searchPlaceholder')}
            value={searchQuery}
            onChange={(event) => downloads().setSearchQuery(event.target.value)}
            className="ps-9"
          />
        </div>
      </div>
    </div>
  );
}
