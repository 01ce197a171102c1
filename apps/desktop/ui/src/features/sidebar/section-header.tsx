import { Icon } from '@/components/ui/icon';
import { cn } from '@/utils/class-names';

// The title of a sidebar section; a click folds or unfolds the section.
export function SectionHeader({
  title,
  count,
  expanded,
  onToggle,
}: {
  title: string;
  count: number;
  expanded: boolean;
  onToggle(): void;
}) {
  return (
    <button
      type="button"
      aria-expanded={expanded}
      onClick={onToggle}
      className="flex w-full items-center gap-1 px-2 py-1 text-xs font-medium text-dark-500 hover:text-dark-700 dark:text-dark-400 dark:hover:text-dark-200"
    >
      <Icon
        name={expanded ? 'chevron-down' : 'chevron-right'}
        className={cn('size-4', !expanded && 'rtl:rotate-180')}
      />
      <span className="flex-1 text-start">{title}</span>
      <span className="tabular-nums">{count}</span>
    </button>
  );
}
