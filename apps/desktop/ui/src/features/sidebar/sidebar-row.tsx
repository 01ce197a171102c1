import type { ComponentProps, KeyboardEvent, ReactNode } from 'react';
import { Icon } from '@/components/ui/icon';
import type { IconName } from '@/components/ui/icon-table';
import { cn } from '@/utils/class-names';
import { Tooltip } from '@/components/ui/tooltip';

export interface SidebarRowProps extends Omit<ComponentProps<'div'>, 'children'> {
  icon: IconName;
  label: string;
  active?: boolean;
  mini?: boolean;
  trailing?: ReactNode;
}

// One row of the sidebar. It is a button to the user, but an element of its own so that its trailing
// controls (a menu button) can live inside it.
export function SidebarRow({
  icon,
  label,
  active = false,
  mini = false,
  trailing,
  className,
  onClick,
  onKeyDown,
  ...rest
}: SidebarRowProps) {
  const activate = (event: KeyboardEvent<HTMLDivElement>) => {
    onKeyDown?.(event);
    if (event.defaultPrevented || event.target !== event.currentTarget) return;
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    event.currentTarget.click();
  };
  return (
    <Tooltip label={label}>
      <div
        role="button"
        tabIndex={0}
        aria-label={label}
        aria-current={active ? 'page' : undefined}
        onClick={onClick}
        onKeyDown={activate}
        className={cn(
          'group flex min-h-9 cursor-pointer items-center gap-3 rounded-md px-2 py-1 text-sm outline-none select-none',
          'focus-visible:ring-2 focus-visible:ring-primary-700',
          active
            ? 'bg-dark-100 font-semibold text-dark-900 dark:bg-dark-750 dark:text-white'
            : 'text-dark-600 hover:bg-dark-50 hover:text-dark-900 dark:text-dark-300 dark:hover:bg-dark-800 dark:hover:text-white',
          mini && 'justify-center px-0',
          className,
        )}
        {...rest}
      >
        <Icon
          name={icon}
          className="size-6 shrink-0 text-dark-400 group-hover:text-dark-600 dark:text-dark-500 dark:group-hover:text-dark-200"
        />
        {mini ? null : (
          <>
            {/* The name keeps room for its first ten or so characters; what trails it gives way first. A long name
              wraps onto a second line (the French "Tous les téléchargements" does) before it is cut. */}
            <span data-row-label className="line-clamp-2 min-w-[min(11ch,100%)] flex-1 leading-tight break-words">
              {label}
            </span>
            {trailing ? <span className="-ms-1 flex min-w-0 items-center gap-1">{trailing}</span> : null}
          </>
        )}
      </div>
    </Tooltip>
  );
}
