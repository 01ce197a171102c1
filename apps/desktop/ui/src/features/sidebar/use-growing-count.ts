import { useEffect, useRef, useState } from 'react';

// How many of `total` entries to draw: `step` at first, `step` more each time the marker element placed after
// them scrolls into view. A long list then costs what the user has scrolled to, not thousands of elements up front.
export function useGrowingCount(
  total: number,
  step: number,
): { count: number; markerRef: (node: HTMLElement | null) => void } {
  const [count, setCount] = useState(step);
  const observer = useRef<IntersectionObserver | null>(null);
  const hasMore = total > count;

  useEffect(() => () => observer.current?.disconnect(), []);

  const markerRef = (node: HTMLElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!node || !hasMore) return;
    if (typeof IntersectionObserver === 'undefined') {
      setCount(Number.POSITIVE_INFINITY);
      return;
    }
    observer.current = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) setCount((shown) => shown + step);
    });
    observer.current.observe(node);
  };

  return { count: Math.min(count, total), markerRef };
}
