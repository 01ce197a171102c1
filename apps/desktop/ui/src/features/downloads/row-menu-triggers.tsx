import {
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type PointerEvent,
  type ReactNode,
} from 'react';
import { Button } from '@/components/ui/button';
import { ContextMenu, ContextMenuTrigger } from '@/components/ui/context-menu';
import { DropdownMenu, DropdownMenuTrigger } from '@/components/ui/dropdown-menu';
import { Icon } from '@/components/ui/icon';
import { fromInside } from '@/features/downloads/row-context';
import { RowContextMenu, RowDropdownMenu, type RowMenuProps } from '@/features/downloads/row-menu';
import { cn } from '@/utils/class-names';

// A row's two menus cost nothing until wanted. Scrolling draws a screenful of rows a frame, and a Radix menu root
// with its trigger is a third of a row's components and its listeners on the document; so each menu's Radix parts
// are mounted, around a hidden trigger, once the pointer or the focus comes to what opens it (before a key opens
// it, so that Radix sees the key and puts the focus on the first item) or at the latest when it is asked for. The
// row's own element and button stay the same elements throughout.

const opensMenu = (event: PointerEvent) => event.button === 0 && !event.ctrlKey;

// The row's "More actions" button and its drop-down, aligned to the row's end. It opens on a press and on Enter,
// Space or Down as a Radix trigger does.
export function RowMenuButton({ label, ...menu }: RowMenuProps & { label: string }) {
  const [used, setUsed] = useState(false);
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  // A right or Ctrl click elsewhere closes the menu without taking focus back to the button.
  const clickedAway = useRef(false);
  const show = (next: boolean) => {
    setUsed(true);
    setOpen(next);
  };
  const onPointerDown = (event: PointerEvent<HTMLButtonElement>) => {
    if (!fromInside(event) || !opensMenu(event)) return;
    show(!open);
    // Keeps the focus where it is, so that the menu takes it.
    if (!open) event.preventDefault();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (!fromInside(event)) return;
    if (event.key === 'Enter' || event.key === ' ') show(!open);
    else if (event.key === 'ArrowDown') show(true);
    else return;
    event.preventDefault();
  };
  const prepare = () => setUsed(true);
  return (
    <Button
      ref={button}
      variant="ghost"
      size="icon"
      // Positioned only while it holds the menu's trigger: a positioned child paints apart from its row, and a
      // screenful of rows drawn a frame would paint twice as many pieces.
      className={cn('size-8 shrink-0', used && 'relative')}
      aria-label={label}
      aria-haspopup="menu"
      aria-expanded={open}
      data-state={open ? 'open' : 'closed'}
      onClick={(event: MouseEvent) => event.stopPropagation()}
      onPointerEnter={prepare}
      onFocus={prepare}
      onPointerDown={onPointerDown}
      onKeyDown={onKeyDown}
    >
      <Icon name="dots-horizontal" className="size-4" />
      {used ? (
        <DropdownMenu open={open} onOpenChange={setOpen}>
          {/* The menu is labelled by its trigger: this one carries the button's label. */}
          <DropdownMenuTrigger asChild>
            <span aria-hidden aria-label={label} className="pointer-events-none absolute inset-0" />
          </DropdownMenuTrigger>
          <RowDropdownMenu
            {...menu}
            onInteractOutside={(event) => {
              const pressed = event.detail.originalEvent as Partial<globalThis.PointerEvent>;
              clickedAway.current = pressed.button === 2 || (pressed.button === 0 && pressed.ctrlKey === true);
            }}
            onCloseAutoFocus={(event) => {
              event.preventDefault();
              if (!clickedAway.current) button.current?.focus();
              clickedAway.current = false;
            }}
          />
        </DropdownMenu>
      ) : null}
    </Button>
  );
}

// The row's context menu: the row hands its contextmenu and focus events here; each contextmenu event is passed on
// at the same point to a hidden Radix trigger.
export function useRowContextMenu(menu: RowMenuProps): {
  onContextMenu(event: MouseEvent): void;
  onFocus(): void;
  contextMenu: ReactNode;
} {
  const [used, setUsed] = useState(false);
  const [asked, setAsked] = useState<{ x: number; y: number } | null>(null);
  const trigger = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    if (asked)
      trigger.current?.dispatchEvent(
        new window.MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: asked.x, clientY: asked.y }),
      );
  }, [asked]);
  const onContextMenu = (event: MouseEvent) => {
    if (!fromInside(event)) return;
    event.preventDefault();
    setUsed(true);
    setAsked({ x: event.clientX, y: event.clientY });
  };
  const contextMenu = used ? (
    <ContextMenu>
      {/* The passed-on event ends here: the row and the main area's own menu never see it. */}
      <ContextMenuTrigger asChild onContextMenu={(event) => event.stopPropagation()}>
        <span ref={trigger} aria-hidden className="hidden" />
      </ContextMenuTrigger>
      <RowContextMenu {...menu} />
    </ContextMenu>
  ) : null;
  return { onContextMenu, onFocus: () => setUsed(true), contextMenu };
}
