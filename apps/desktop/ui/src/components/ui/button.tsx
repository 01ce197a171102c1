import type { ComponentProps } from 'react';
import * as Slot from 'radix-ui/slot';
import { cn } from '@/utils/class-names';

const variants = {
  default: 'bg-primary-600 text-white hover:bg-primary-700',
  destructive: 'bg-danger-600 text-white hover:bg-danger-700 focus-visible:ring-danger-700',
  outline: 'bg-dark-700 text-white hover:bg-dark-600',
  secondary: 'bg-dark-700 text-white hover:bg-dark-600',
  ghost: 'text-dark-700 hover:bg-dark-100 dark:text-dark-200 dark:hover:bg-dark-750',
  link: 'text-primary-800 hover:text-primary-900 dark:text-primary-400 dark:hover:text-primary-300',
} as const;

const sizes = {
  default: 'h-9 px-4 py-2',
  sm: 'h-8 px-2.5 py-1 text-xs',
  lg: 'h-10 px-5 py-2.5',
  icon: 'size-9 text-dark-600 hover:bg-dark-100 dark:text-dark-300 dark:hover:bg-dark-750',
} as const;

const outlineIcon =
  'bg-dark-100 text-dark-500 hover:bg-dark-100 hover:text-dark-600 dark:bg-dark-750 dark:text-dark-400 dark:hover:bg-dark-750 dark:hover:text-dark-300';

export interface ButtonProps extends ComponentProps<'button'> {
  variant?: keyof typeof variants;
  size?: keyof typeof sizes;
  asChild?: boolean;
}

export function Button({ variant = 'default', size = 'default', asChild = false, className, ...props }: ButtonProps) {
  const Element = asChild ? Slot.Root : 'button';
  return (
    <Element
      data-variant={variant}
      className={cn(
        'inline-flex items-center justify-center gap-2 whitespace-nowrap rounded-md border border-transparent text-sm transition-colors',
        'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary-700 disabled:pointer-events-none disabled:opacity-50',
        variants[variant],
        sizes[size],
        variant === 'outline' && size === 'icon' && outlineIcon,
        className,
      )}
      {...props}
    />
  );
}
