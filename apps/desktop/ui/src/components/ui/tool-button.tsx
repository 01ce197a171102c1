import type { ComponentProps } from 'react';
import { Icon } from '@/components/ui/icon';
import { Tooltip } from '@/components/ui/tooltip';
import type { IconName } from '@/components/ui/icon-table';
import { cn } from '@/utils/class-names';

export interface ToolButtonProps extends ComponentProps<'button'> {
  icon: IconName;
  label: string;
}

// A toolbar button: an icon and its label, visible unless the toolbar is compact (then the label names the
// button); its label is its tooltip. It can be a drop-down menu's trigger.
export function ToolButton({ icon, label, className, ...props }: ToolButtonProps) {
  return (
    <Tooltip label={label}>
      <button
        type="button"
        className={cn(
          'inline-flex items-center gap-2 rounded-md p-2 text-sm font-medium text-dark-700 transition-colors hover:bg-dark-100 dark:text-dark-200 dark:hover:bg-dark-750',
          'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary-600 disabled:pointer-events-none disabled:opacity-40',
          className,
        )}
        {...props}
      >
        <Icon name={icon} className="size-5" strokeWidth={1.5} />
        <span className="whitespace-nowrap group-data-[compact=true]/toolbar:sr-only">{label}</span>
      </button>
    </Tooltip>
  );
}
