import type { ReactNode } from 'react';
import {
  ContextMenu,
  ContextMenuContent,
  ContextMenuItem,
  ContextMenuSeparator,
  ContextMenuTrigger,
} from '@/components/ui/context-menu';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '@/components/ui/dropdown-menu';
import { Icon } from '@/components/ui/icon';
import type { IconName } from '@/components/ui/icon-table';
import { cn } from '@/utils/class-names';

export type RowMenuEntry = { label: string; icon: IconName; danger?: boolean; onSelect(): void } | 'separator';

const dangerItem = 'text-danger-600 focus:text-danger-700 dark:text-danger-400';
// Menu content lives in a portal, but its events still bubble to the row through the component tree.
const stop = (event: { stopPropagation(): void }) => event.stopPropagation();

function entryKey(entry: RowMenuEntry, index: number): string {
  return entry === 'separator' ? `separator-${index}` : entry.label;
}

// The "more" button at a row's end: hidden until the row is hovered or the button has keyboard focus.
export function RowMenuButton({ label, entries }: { label: string; entries: readonly RowMenuEntry[] }) {
  return (
    <DropdownMenu>
      <DropdownMenuTrigger
        aria-label={label}
        onClick={stop}
        onKeyDown={stop}
        className="flex size-6 shrink-0 items-center justify-center rounded opacity-0 group-hover:opacity-100 focus-visible:opacity-100 data-[state=open]:opacity-100 hover:bg-dark-200 dark:hover:bg-dark-700"
      >
        <Icon name="dots-horizontal" className="size-4" />
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" onClick={stop}>
        {entries.map((entry, index) =>
          entry === 'separator' ? (
            <DropdownMenuSeparator key={entryKey(entry, index)} />
          ) : (
            <DropdownMenuItem
              key={entryKey(entry, index)}
              onSelect={entry.onSelect}
              className={cn(entry.danger && dangerItem)}
            >
              <Icon name={entry.icon} className="size-4" />
              {entry.label}
            </DropdownMenuItem>
          ),
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

// The same entries as a context menu on the row, also in the collapsed sidebar.
export function RowContextMenu({ entries, children }: { entries: readonly RowMenuEntry[]; children: ReactNode }) {
  return (
    <ContextMenu>
      <ContextMenuTrigger asChild>{children}</ContextMenuTrigger>
      <ContextMenuContent onClick={stop}>
        {entries.map((entry, index) =>
          entry === 'separator' ? (
            <ContextMenuSeparator key={entryKey(entry, index)} />
          ) : (
            <ContextMenuItem
              key={entryKey(entry, index)}
              onSelect={entry.onSelect}
              className={cn(entry.danger && dangerItem)}
            >
              <Icon name={entry.icon} className="size-4" />
              {entry.label}
            </ContextMenuItem>
          ),
        )}
      </ContextMenuContent>
    </ContextMenu>
  );
}
