import { useMemo, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import {
  ContextMenu,
  ContextMenuContent,
  ContextMenuItem,
  ContextMenuSeparator,
  ContextMenuTrigger,
} from '@/components/ui/context-menu';
import { Icon } from '@/components/ui/icon';
import type { IconName } from '@/components/ui/icon-table';
import { useSettingsStore } from '@/stores/settings-store';
import { useUiStore } from '@/stores/ui-store';
import { cn } from '@/utils/class-names';
import { copyText } from '@/features/dev-console/console-clipboard';
import {
  entryLine,
  levelCounts,
  linesOf,
  selectedText,
  shownEntries,
  type LevelFilter,
} from '@/features/dev-console/console-entries';
import { ConsoleEntryRow } from '@/features/dev-console/console-entry-row';
import {
  clickEntry,
  clickKind,
  noSelection,
  openMenuOn,
  selectAll,
  type ConsoleSelection,
} from '@/features/dev-console/console-selection';
import { Tooltip } from '@/components/ui/tooltip';

export interface DevConsoleProps {
  collapsed: boolean;
  onToggleCollapsed(): void;
}

const filterToggles: ReadonlyArray<[LevelFilter, string]> = [
  ['all', 'filters.all'],
  ['error', 'devConsole.errors'],
  ['warn', 'devConsole.warns'],
  ['debug', 'devConsole.debug'],
  ['info', 'devConsole.info'],
];

function PanelButton({ icon, label, onClick }: { icon: IconName; label: string; onClick(): void }) {
  return (
    <Tooltip label={label}>
      <button
        type="button"
        aria-label={label}
        onClick={onClick}
        className="inline-flex size-7 items-center justify-center rounded text-dark-600 hover:bg-dark-100 focus-visible:ring-2 focus-visible:ring-primary-600 focus-visible:outline-none dark:text-dark-300 dark:hover:bg-dark-750"
      >
        <Icon name={icon} className="size-4" />
      </button>
    </Tooltip>
  );
}

function Badge({ tone, children }: { tone: 'error' | 'warn'; children: ReactNode }) {
  return (
    <span
      data-testid={`console-${tone}-badge`}
      className={cn(
        'rounded-full px-1.5 py-0.5 text-[10px] leading-none font-semibold text-white',
        tone === 'error' ? 'bg-danger-600' : 'bg-amber-500',
      )}
    >
      {children}
    </span>
  );
}

// The back end's log records and core errors while developer mode is on: a filter by level, a selection that
// copies, and a collapsed form of one bar. Filter and selection start afresh each time the panel is shown.
export function DevConsole({ collapsed, onToggleCollapsed }: DevConsoleProps) {
  const { t } = useTranslation();
  const entries = useUiStore((state) => state.consoleLogs);
  const [filter, setFilter] = useState<LevelFilter>('all');
  const [selection, setSelection] = useState<ConsoleSelection>(noSelection);
  const [pointedId, setPointedId] = useState<string | null>(null);
  const shown = useMemo(() => shownEntries(entries, filter), [entries, filter]);
  const shownIds = useMemo(() => shown.map((entry) => entry.id), [shown]);
  const { errors, warnings } = levelCounts(entries);
  const turnOff = () => useSettingsStore.getState().setDevMode(false);

  if (collapsed) {
    return (
      <div id="dev-console" className="flex h-full items-center gap-2 border-t bg-background px-3 text-xs">
        <Icon name="terminal" className="size-4" />
        <span className="font-medium">{t('devConsole.console')}</span>
        {errors > 0 ? <Badge tone="error">{errors}</Badge> : null}
        {warnings > 0 ? <Badge tone="warn">{warnings}</Badge> : null}
        <span className="flex-1" />
        <PanelButton icon="chevron-up" label={t('devConsole.expand')} onClick={onToggleCollapsed} />
        <PanelButton icon="power" label={t('devConsole.disableDevMode')} onClick={turnOff} />
      </div>
    );
  }

  const pointed = shown.find((entry) => entry.id === pointedId);
  const onEntryClick = (event: MouseEvent, id: string) =>
    setSelection(clickEntry(selection, shownIds, id, clickKind(event)));
  const onKeyDown = (event: KeyboardEvent) => {
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'a') {
      event.preventDefault();
      setSelection(selectAll(shownIds));
    }
  };

  return (
    <div id="dev-console" className="flex h-full flex-col border-t bg-background text-xs">
      <div className="flex flex-wrap items-center gap-2 border-b px-3 py-1.5">
        <Icon name="terminal" className="size-4" />
        <span className="font-medium">{t('devConsole.title')}</span>
        {errors > 0 ? <Badge tone="error">{t('devConsole.errorsBadge', { n: errors })}</Badge> : null}
        {warnings > 0 ? <Badge tone="warn">{t('devConsole.warningsBadge', { n: warnings })}</Badge> : null}
        <span className="flex-1" />
        <div role="group" className="flex gap-0.5 rounded-md bg-dark-100 p-0.5 dark:bg-dark-750">
          {filterToggles.map(([level, key]) => (
            <button
              key={level}
              type="button"
              aria-pressed={filter === level}
              onClick={() => setFilter(level)}
              className={cn(
                'rounded px-2 py-0.5 focus-visible:ring-2 focus-visible:ring-primary-600 focus-visible:outline-none',
                filter === level
                  ? 'bg-background font-medium shadow-sm'
                  : 'text-muted-foreground hover:text-foreground',
              )}
            >
              {t(key)}
            </button>
          ))}
        </div>
        <button
          type="button"
          onClick={() => useUiStore.getState().clearConsoleLogs()}
          className="rounded px-2 py-0.5 hover:bg-dark-100 focus-visible:ring-2 focus-visible:ring-primary-600 focus-visible:outline-none dark:hover:bg-dark-750"
        >
          {t('common.clear')}
        </button>
        <PanelButton icon="chevron-down" label={t('devConsole.collapse')} onClick={onToggleCollapsed} />
        <PanelButton icon="power" label={t('devConsole.disableDevMode')} onClick={turnOff} />
      </div>
      <ContextMenu>
        <ContextMenuTrigger asChild>
          <div
            role="listbox"
            aria-multiselectable
            aria-label={t('devConsole.title')}
            tabIndex={0}
            onKeyDown={onKeyDown}
            onContextMenuCapture={() => setPointedId(null)}
            className="min-h-0 flex-1 overflow-y-auto font-mono text-xs focus-visible:outline-none"
          >
            {shown.length === 0 ? (
              <p className="p-4 text-center text-muted-foreground">
                {filter === 'all' ? t('devConsole.empty') : t('devConsole.emptyFiltered', { level: filter })}
              </p>
            ) : (
              shown.map((entry) => (
                <ConsoleEntryRow
                  key={entry.id}
                  entry={entry}
                  selected={selection.selected.has(entry.id)}
                  onClick={onEntryClick}
                  onContextMenu={(id) => {
                    setPointedId(id);
                    setSelection(openMenuOn(selection, id));
                  }}
                />
              ))
            )}
          </div>
        </ContextMenuTrigger>
        {pointed ? (
          <ContextMenuContent>
            <ContextMenuItem onSelect={() => void copyText(entryLine(pointed))}>
              {t('devConsole.copyMessage')}
            </ContextMenuItem>
            <ContextMenuItem onSelect={() => void copyText(selectedText(shown, selection.selected, pointed))}>
              {t('devConsole.copySelected')}
            </ContextMenuItem>
            <ContextMenuSeparator />
            <ContextMenuItem onSelect={() => void copyText(linesOf(shown))}>{t('devConsole.copyAll')}</ContextMenuItem>
          </ContextMenuContent>
        ) : null}
      </ContextMenu>
    </div>
  );
}
