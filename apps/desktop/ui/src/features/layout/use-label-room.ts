import { useLayoutEffect, useRef, useState, type RefObject } from 'react';

// Whether a row of labelled buttons has room for its labels: when the labels would make it overflow, it is
// drawn with icons alone until it is again as wide as the labels needed. The width needed is learnt anew with
// each `texts` (a language changes every label).
export function useLabelRoom(texts: string): [RefObject<HTMLDivElement | null>, boolean] {
  const row = useRef<HTMLDivElement>(null);
  const [compact, setCompact] = useState(false);
  const needed = useRef(0);
  useLayoutEffect(() => {
    const element = row.current;
    if (!element) return undefined;
    needed.current = 0;
    setCompact(false);
    const judge = () => {
      if (needed.current === 0 && element.scrollWidth > element.clientWidth + 1) {
        needed.current = element.scrollWidth;
        setCompact(true);
      } else if (needed.current > 0 && element.clientWidth >= needed.current) {
        needed.current = 0;
        setCompact(false);
      }
    };
    judge();
    // Pages without the observer (the unit tests' DOM) judge once.
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(judge);
    observer.observe(element);
    return () => observer.disconnect();
  }, [texts]);
  useLayoutEffect(() => {
    // Drawn with labels again: they may still not fit (another label grew meanwhile).
    const element = row.current;
    if (!compact && element && needed.current === 0 && element.scrollWidth > element.clientWidth + 1) {
      needed.current = element.scrollWidth;
      setCompact(true);
    }
  }, [compact]);
  return [row, compact];
}
