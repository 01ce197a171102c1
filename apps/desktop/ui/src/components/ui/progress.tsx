import { cn } from '@/utils/class-names';

// A full-width bar; `value` is a percentage (absent counts as 0). The track's height comes from `className`.
export function Progress({ value, className }: { value?: number | undefined; className?: string }) {
  const percent = Math.min(100, Math.max(0, value ?? 0));
  return (
    <div
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(percent)}
      className={cn('relative h-2 w-full overflow-hidden rounded-full bg-dark-200 dark:bg-dark-700', className)}
    >
      <div
        className="h-full w-full bg-primary transition-transform rtl:scale-x-[-1]"
        style={{ transform: `translateX(-${100 - percent}%)` }}
      />
    </div>
  );
}
