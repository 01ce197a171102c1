import { useLayoutEffect, useRef } from 'react';
import { cn } from '@/utils/class-names';

const shiftFor = (percent: number) => `translateX(-${100 - percent}%)`;
const glideMs = 150;
// A change smaller than this, in percent (about two pixels of a row's bar), is drawn at once: the progress of a
// large download moves by far less than a pixel per event, and a glide nobody can see still costs an animation.
const unseenChange = 0.25;

interface Glide {
  animation: Animation;
  from: number;
  to: number;
}

// Where a glide has got to, as a percentage (its eased progress between its two values; a finished one is at its end).
function glidePosition({ animation, from, to }: Glide): number {
  const progress = animation.effect?.getComputedTiming().progress;
  return typeof progress === 'number' ? from + (to - from) * progress : to;
}

// A full-width bar; `value` is a percentage (absent counts as 0). The track's height comes from `className`.
// The fill glides to each new value through the Web Animations API rather than a CSS transition: a transition
// fires three DOM events per change, and with dozens of bars updated ten times a second those events alone
// took a fifth of the main thread. A bar has one glide at a time, the next starting where the last had got to:
// two animations of one element's transform keep both off the compositor, and each frame then recalculates the
// style of every such bar on the main thread.
export function Progress({ value, className }: { value?: number | undefined; className?: string }) {
  const percent = Math.min(100, Math.max(0, value ?? 0));
  const fill = useRef<HTMLDivElement>(null);
  const drawn = useRef(percent);
  const glide = useRef<Glide | null>(null);
  useLayoutEffect(() => {
    const from = drawn.current;
    drawn.current = percent;
    const node = fill.current;
    if (!node || from === percent || typeof node.animate !== 'function') return;
    const previous = glide.current;
    const start = previous ? glidePosition(previous) : from;
    previous?.animation.cancel();
    if (Math.abs(percent - start) < unseenChange) {
      glide.current = null;
      return;
    }
    const animation = node.animate([{ transform: shiftFor(start) }, { transform: shiftFor(percent) }], {
      duration: glideMs,
      easing: 'ease',
    });
    glide.current = { animation, from: start, to: percent };
  }, [percent]);
  useLayoutEffect(() => () => glide.current?.animation.cancel(), []);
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
