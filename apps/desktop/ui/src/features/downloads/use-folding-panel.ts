import { useLayoutEffect, useRef, useState, type RefObject } from 'react';

const foldMs = 200;

function motionWanted(): boolean {
  if (typeof Element === 'undefined' || typeof Element.prototype.animate !== 'function') return false;
  return typeof window.matchMedia !== 'function' || !window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

// A panel that unfolds: mounted while it opens, stays open and closes, its height going between 0 and its natural
// height and its opacity between 0 and 1 over 0.2 s. Only an open or closing panel exists in the page.
export function useFoldingPanel(open: boolean): [mounted: boolean, panel: RefObject<HTMLDivElement | null>] {
  const [wasOpen, setWasOpen] = useState(open);
  const [closing, setClosing] = useState(false);
  const panel = useRef<HTMLDivElement>(null);
  if (wasOpen !== open) {
    setWasOpen(open);
    setClosing(!open && motionWanted());
  }

  useLayoutEffect(() => {
    const node = panel.current;
    if (!node || !motionWanted()) return;
    const shut = { height: '0px', opacity: 0 };
    const full = { height: `${node.scrollHeight}px`, opacity: 1 };
    const animation = node.animate(open ? [shut, full] : [full, shut], { duration: foldMs, easing: 'ease-out' });
    if (!open) animation.onfinish = () => setClosing(false);
    return () => animation.cancel();
  }, [open]);

  return [open || closing, panel];
}
