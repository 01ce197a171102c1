import { useLayoutEffect, useRef } from 'react';
import { cn } from '@/utils/class-names';

const shiftFor = (percent: number) => `translateX(-${100 - percent}%)`;

// A full-width bar; `value` is a percentage (absent counts as 0). The track's height comes from `className`.
// The fill glides to each new value through the Web Animations API rather than a CSS transition: a transition
// fires three DOM events per change, and with dozens of bars updated ten times a second those events alone
// took a fifth of the main thread.
export function Progress({ value, className }: { value?: number | undefined; className?: string }) {
  const percent = Math.min(100, Math.max(0, value ?? 0));
  const fill = useRef<HTMLDivElement>(null);
  const drawn = useRef(percent);
  useLayoutEffect(() => {
    const from = drawn.current;
    drawn.current = percent;
    const node = fill.current;
    if (!node || from === percent || typeof node.animate !== 'function') return;
    node.animate([{ transform: shiftFor(from) }, { transform: shiftFor(percent) }], { duration: 150, easing: 'ease' });
  }, [percent]);
  return (
    <div
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(percent)}
      className={cn('relative h-2 w-full overflow-hidden rounded-full bg-dark-200 dark:bg-dark-700', className)}
    >
      <div ref={fill} className="h-full w-full bg-primary rtl:scale-x-[-1]" style={{ transform: shiftFor(percent) }} />
    </div>
  );
}
