// The looks drop-down and context menus share.
export const menuPanel =
  'animate-menu z-50 min-w-32 overflow-hidden rounded-md border bg-popover p-1 text-popover-foreground shadow-md ' +
  'data-[side=bottom]:slide-in-from-top-2 data-[side=top]:slide-in-from-bottom-2';
export const menuRow =
  'relative flex cursor-default items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none select-none ' +
  'data-[disabled]:pointer-events-none data-[disabled]:opacity-50';
export const menuCheckRow =
  'relative flex cursor-default items-center rounded-sm py-1.5 ps-8 pe-2 text-sm outline-none select-none data-[disabled]:pointer-events-none data-[disabled]:opacity-50';
export const menuIndicator = 'absolute start-2 flex size-3.5 items-center justify-center';
export const menuLabel = 'px-2 py-1.5 text-sm font-medium';
