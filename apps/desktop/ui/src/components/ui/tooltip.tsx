import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent, type ReactElement } from 'react';
import { createPortal } from 'react-dom';
import * as Slot from 'radix-ui/slot';

// How long the pointer rests on a control before its tooltip shows.
export const TooltipRestMs = 600;
// Room kept between the tooltip, its control and the window's edges.
const gapPx = 6;

const menuOpen = (element: HTMLElement) => element.getAttribute('aria-expanded') === 'true';

// The tooltip of a control: its label, shown in the page while the pointer rests on the control. It replaces the
// `title` attribute, whose tooltip the desktop program draws outside the page and updates only when the pointer
// moves to another element: a title that changed under a resting pointer stayed stale, one whose control went away
// (a closed dialog) stayed on screen, and one over a menu button covered the menu's first item. This one always
// says the control's current label, goes once the control is pressed, a key is pressed or anything scrolls, is not
// shown while the control's menu is open, and goes with its control.
export function Tooltip({ label, children }: { label: string; children: ReactElement }) {
  const rest = useRef<ReturnType<typeof setTimeout>>(undefined);
  // The control it is shown for, null while hidden.
  const [shownFor, setShownFor] = useState<HTMLElement | null>(null);
  const hide = useCallback(() => {
    clearTimeout(rest.current);
    setShownFor(null);
  }, []);
  useEffect(() => () => clearTimeout(rest.current), []);

  useEffect(() => {
    const element = shownFor;
    if (!element) return;
    const observer = new MutationObserver(() => {
      if (menuOpen(element)) hide();
    });
    observer.observe(element, { attributes: true, attributeFilter: ['aria-expanded'] });
    window.addEventListener('scroll', hide, true);
    window.addEventListener('blur', hide);
    document.addEventListener('keydown', hide, true);
    document.addEventListener('pointerdown', hide, true);
    return () => {
      observer.disconnect();
      window.removeEventListener('scroll', hide, true);
      window.removeEventListener('blur', hide);
      document.removeEventListener('keydown', hide, true);
      document.removeEventListener('pointerdown', hide, true);
    };
  }, [shownFor, hide]);

  const onPointerEnter = (event: PointerEvent<HTMLElement>) => {
    if (event.pointerType !== 'mouse') return;
    const element = event.currentTarget;
    clearTimeout(rest.current);
    rest.current = setTimeout(() => {
      if (element.isConnected && !menuOpen(element)) setShownFor(element);
    }, TooltipRestMs);
  };

  return (
    <>
      <Slot.Root onPointerEnter={onPointerEnter} onPointerLeave={hide} onPointerDown={hide}>
        {children}
      </Slot.Root>
      {shownFor ? createPortal(<TooltipBubble anchor={shownFor} label={label} />, document.body) : null}
    </>
  );
}

// Under its control (over it when there is no room below), centred on it and kept inside the window.
function TooltipBubble({ anchor, label }: { anchor: HTMLElement; label: string }) {
  const bubble = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = bubble.current;
    if (!element) return;
    const around = anchor.getBoundingClientRect();
    const { width, height } = element.getBoundingClientRect();
    const left = Math.min(
      Math.max(gapPx, around.left + around.width / 2 - width / 2),
      window.innerWidth - width - gapPx,
    );
    const below = around.bottom + gapPx;
    const top = below + height + gapPx <= window.innerHeight ? below : Math.max(gapPx, around.top - gapPx - height);
    element.style.left = `${left}px`;
    element.style.top = `${top}px`;
    element.style.visibility = 'visible';
  }, [anchor, label]);
  return (
    <div
      ref={bubble}
      role="tooltip"
      data-tooltip
      style={{ left: 0, top: 0, visibility: 'hidden' }}
      className="pointer-events-none fixed z-[60] max-w-xs rounded-md bg-dark-900 px-2 py-1 text-xs text-white shadow-md dark:bg-dark-100 dark:text-dark-900"
    >
      {label}
    </div>
  );
}
