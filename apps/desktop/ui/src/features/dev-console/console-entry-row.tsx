import type { MouseEvent } from 'react';
import { Icon } from '@/components/ui/icon';
import type { IconName } from '@/components/ui/icon-table';
import type { ConsoleLevel, ConsoleLogEntry } from '@/stores/ui-store';
import { cn } from '@/utils/class-names';
import { dataText, timeOfDay } from '@/features/dev-console/console-entries';

export const levelLooks: Record<ConsoleLevel, { icon: IconName; colour: string }> = {
  error: { icon: 'x-circle', colour: 'text-danger-600 dark:text-danger-400' },
  warn: { icon: 'exclamation', colour: 'text-amber-600 dark:text-amber-400' },
  debug: { icon: 'code', colour: 'text-primary-700 dark:text-primary-400' },
  info: { icon: 'information-circle', colour: 'text-foreground' },
};

const backgrounds: Partial<Record<ConsoleLevel, string>> = {
  error: 'bg-danger-600/5',
  warn: 'bg-amber-500/5',
};

export interface ConsoleEntryRowProps {
  entry: ConsoleLogEntry;
  selected: boolean;
  onClick(event: MouseEvent, id: string): void;
  onContextMenu(id: string): void;
}

export function ConsoleEntryRow({ entry, selected, onClick, onContextMenu }: ConsoleEntryRowProps) {
  const look = levelLooks[entry.level];
  return (
    <div
      role="option"
      aria-selected={selected}
      data-level={entry.level}
      className={cn('border-b border-border/50 px-3 py-1.5', selected ? 'bg-muted' : backgrounds[entry.level])}
      onClick={(event) => onClick(event, entry.id)}
      onContextMenu={() => onContextMenu(entry.id)}
    >
      <div className="flex items-center gap-2">
        <span className="text-muted-foreground">{timeOfDay(entry.timestamp)}</span>
        <span className={cn('inline-flex items-center gap-1 font-semibold', look.colour)}>
          <Icon name={look.icon} className="size-3.5" />
          {entry.level}
        </span>
      </div>
      <div className="break-all whitespace-pre-wrap select-text">{entry.message}</div>
      {entry.data === undefined ? null : (
        <pre className="mt-1 overflow-x-auto rounded bg-muted/60 p-1.5 text-[11px] whitespace-pre-wrap text-muted-foreground select-text">
          {dataText(entry.data)}
        </pre>
      )}
    </div>
  );
}
