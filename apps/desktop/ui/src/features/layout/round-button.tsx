import type { ComponentProps } from 'react';
import { Icon } from '@/components/ui/icon';
import { Tooltip } from '@/components/ui/tooltip';
import type { IconName } from '@/components/ui/icon-table';

// A circular icon button whose label is both its tooltip and its accessible name.
export function RoundButton({
  icon,
  label,
  children,
  ...props
}: ComponentProps<'button'> & { icon: IconName; label: string }) {
  return (
    <Tooltip label={label}>
      <button
        type="button"
        className="relative inline-flex size-9 items-center justify-center rounded-full text-dark-600 transition-colors hover:bg-dark-100 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary-600 dark:text-dark-300 dark:hover:bg-dark-750"
        {...props}
      >
        <Icon name={icon} className="size-6" strokeWidth={1.5} />
        <span className="sr-only">{label}</span>
        {children}
      </button>
    </Tooltip>
  );
}
