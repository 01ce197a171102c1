import type { ComponentProps } from 'react';
import { cn } from '@/utils/class-names';

export function Input({ className, type = 'text', ...props }: ComponentProps<'input'>) {
  return (
    <input
      type={type}
      className={cn(
        'flex h-9 w-full rounded-md border border-dark-200 bg-white px-3 py-2 text-sm text-dark-800 placeholder:text-dark-400',
        'focus:border-primary-300 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary-300',
        'disabled:cursor-not-allowed disabled:border-dark-200 disabled:bg-dark-50 disabled:text-dark-500',
        'dark:border-dark-700 dark:bg-dark-750 dark:text-dark-100 dark:placeholder:text-dark-500 dark:disabled:bg-dark-800',
        'file:border-0 file:bg-transparent file:text-sm',
        className,
      )}
      {...props}
    />
  );
}
