import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '@/i18n/i18n';
import {
  entryLine,
  levelCounts,
  selectedText,
  shownEntries,
  type LevelFilter,
} from '@/features/dev-console/console-entries';
import {
  clickEntry,
  noSelection,
  openMenuOn,
  selectAll,
  type ClickKind,
  type ConsoleSelection,
} from '@/features/dev-console/console-selection';
import { DevConsole } from '@/features/dev-console/dev-console';
import { useSettingsStore } from '@/stores/settings-store';
import { useUiStore, type ConsoleLevel, type ConsoleLogEntry } from '@/stores/ui-store';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';
import { user } from '@/testing/user';

const at = Date.UTC(2026, 11, 14, 9, 30, 5);
const time = new Date(at).toLocaleTimeString();
const entry = (id: string, level: ConsoleLevel, message: string, data?: unknown): ConsoleLogEntry =>
  data === undefined ? { id, level, message, timestamp: at } : { id, level, message, data, timestamp: at };

// Shown order a..f; two errors, one warning.
const entries = [
  entry('a', 'info', 'engine started'),
  entry('b', 'error', 'disk full', { context: 'writer' }),
  entry('c', 'debug', 'segment 2 done', { fields: { id: 7 }, line: 12 }),
  entry('d', 'warn', 'slow mirror', 'mirror-3'),
  entry('e', 'error', 'refused', 404),
  entry('f', 'info', 'idle'),
];
const ids = (list: readonly ConsoleLogEntry[]) => list.map((item) => item.id);

describe('filter', () => {
  it.each<[LevelFilter, string[]]>([
    ['all', ['a', 'b', 'c', 'd', 'e', 'f']],
    ['error', ['b', 'e']],
    ['warn', ['d']],
    ['debug', ['c']],
    ['info', ['a', 'f']],
  ])('%s shows %j, while the counts stay those of every entry', (filter, shown) => {
    expect(ids(shownEntries(entries, filter))).toEqual(shown);
    expect(levelCounts(entries)).toEqual({ errors: 2, warnings: 1 });
  });
});

describe('selection', () => {
  const all = ids(entries);
  type Step = [ClickKind | 'menu', string, string[]?];
  it.each<[string, Step[], string[], string | null]>([
    [
      'a plain click selects alone',
      [
        ['plain', 'a'],
        ['plain', 'c'],
      ],
      ['c'],
      'c',
    ],
    [
      'Ctrl adds and removes, and moves the anchor',
      [
        ['plain', 'a'],
        ['toggle', 'c'],
        ['toggle', 'a'],
      ],
      ['c'],
      'a',
    ],
    [
      'Shift after a Ctrl-click extends from the Ctrl-clicked entry',
      [
        ['plain', 'a'],
        ['toggle', 'c'],
        ['range', 'e'],
      ],
      ['c', 'd', 'e'],
      'c',
    ],
    [
      'Shift reaches backwards and replaces the selection',
      [
        ['plain', 'f'],
        ['toggle', 'e'],
        ['range', 'c'],
      ],
      ['c', 'd', 'e'],
      'e',
    ],
    ['Shift without an anchor selects alone', [['range', 'd']], ['d'], 'd'],
    [
      'Shift from an anchor that is not shown selects alone',
      [
        ['plain', 'a'],
        ['range', 'e', ['b', 'e']],
      ],
      ['e'],
      'e',
    ],
    [
      'Ctrl drops the selected entries that are not shown',
      [
        ['plain', 'a'],
        ['toggle', 'b'],
        ['toggle', 'e', ['b', 'e']],
      ],
      ['b', 'e'],
      'e',
    ],
    [
      'the menu on a selected entry keeps the selection',
      [
        ['plain', 'a'],
        ['toggle', 'b'],
        ['menu', 'a'],
      ],
      ['a', 'b'],
      'b',
    ],
    [
      'the menu on another entry selects it alone',
      [
        ['plain', 'a'],
        ['toggle', 'b'],
        ['menu', 'f'],
      ],
      ['f'],
      'f',
    ],
  ])('%s', (_case, steps, selected, anchor) => {
    let selection: ConsoleSelection = noSelection;
    for (const [kind, id, shown = all] of steps)
      selection = kind === 'menu' ? openMenuOn(selection, id) : clickEntry(selection, shown, id, kind);
    expect([...selection.selected].sort()).toEqual(selected);
    expect(selection.anchor).toBe(anchor);
  });

  it('selects every shown entry with the first as anchor, and nothing in an empty list', () => {
    expect(selectAll(['b', 'e'])).toEqual({ selected: new Set(['b', 'e']), anchor: 'b' });
    expect(selectAll([])).toEqual({ selected: new Set(), anchor: null });
  });
});

describe('copied text', () => {
  it.each<[string, ConsoleLogEntry, string]>([
    ['without data: one line, no trailing blank', entries[0] as ConsoleLogEntry, `[${time}] INFO engine started`],
    [
      'an object as one-line JSON',
      entries[2] as ConsoleLogEntry,
      `[${time}] DEBUG segment 2 done {"fields":{"id":7},"line":12}`,
    ],
    ['a text as it is', entries[3] as ConsoleLogEntry, `[${time}] WARN slow mirror mirror-3`],
    ['a number as text', entries[4] as ConsoleLogEntry, `[${time}] ERROR refused 404`],
  ])('a line %s', (_case, item, line) => {
    expect(entryLine(item)).toBe(line);
  });

  it.each<[string, LevelFilter, string[], string, string[]]>([
    ['the selected shown entries in shown order', 'all', ['e', 'a'], 'c', ['a', 'e']],
    ['not a selected entry the filter hides', 'error', ['a', 'b'], 'e', ['b']],
    ['the pointed entry when no shown entry is selected', 'error', ['a'], 'e', ['e']],
  ])('"Copy selected" writes %s', (_case, filter, selected, pointed, copied) => {
    const shown = shownEntries(entries, filter);
    const pointedEntry = entries.find((item) => item.id === pointed) as ConsoleLogEntry;
    expect(selectedText(shown, new Set(selected), pointedEntry)).toBe(
      copied.map((id) => entryLine(entries.find((item) => item.id === id) as ConsoleLogEntry)).join('\n'),
    );
  });
});

describe('panel', () => {
  let fake: FakeHostControl;
  beforeEach(() => {
    fake = installFakeHost(window);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    useUiStore.setState({ consoleLogs: entries });
  });
  afterEach(() => {
    delete window.__CORVANTILE_HOST__;
  });

  const list = () => screen.getByRole('listbox', { name: 'Developer console' });
  const selectedIds = () =>
    within(list())
      .getAllByRole('option')
      .flatMap((option, index) => (option.getAttribute('aria-selected') === 'true' ? [index] : []));
  const copied = () => (fake.callsOf('host:clipboard.write_text') as Array<{ text: string }>).map(({ text }) => text);

  it('selects every shown entry on Ctrl+A in the list, keeping the key from the window, and copies them in shown order', async () => {
    render(<DevConsole collapsed={false} onToggleCollapsed={() => undefined} />);
    await user.click(screen.getByRole('button', { name: 'Errors' }));
    const windowKeys = vi.fn();
    window.addEventListener('keydown', windowKeys);
    list().focus();
    await user.keyboard('{Control>}a{/Control}');
    window.removeEventListener('keydown', windowKeys);
    expect((windowKeys.mock.calls.at(-1)?.[0] as KeyboardEvent).defaultPrevented).toBe(true);
    expect(selectedIds()).toEqual([0, 1]);
    await user.pointer({ keys: '[MouseRight]', target: within(list()).getByText('refused') });
    await user.click(await screen.findByRole('menuitem', { name: 'Copy selected' }));
    expect(copied()).toEqual([
      `${entryLine(entries[1] as ConsoleLogEntry)}\n${entryLine(entries[4] as ConsoleLogEntry)}`,
    ]);
  });

  it.each<[string, string, () => string]>([
    ['Copy message', 'slow mirror', () => entryLine(entries[3] as ConsoleLogEntry)],
    ['Copy all messages', 'slow mirror', () => entries.map(entryLine).join('\n')],
  ])('"%s" writes through the program\'s clipboard', async (item, target, text) => {
    render(<DevConsole collapsed={false} onToggleCollapsed={() => undefined} />);
    await user.click(within(list()).getByText('idle'));
    await user.pointer({ keys: '[MouseRight]', target: within(list()).getByText(target) });
    await user.click(await screen.findByRole('menuitem', { name: item }));
    expect(copied()).toEqual([text()]);
    expect(selectedIds()).toEqual([3]);
  });

  it('counts every entry in its badges under any filter, says which level is empty, and clears at once', async () => {
    useUiStore.setState({ consoleLogs: entries.filter((item) => item.level !== 'warn') });
    render(<DevConsole collapsed={false} onToggleCollapsed={() => undefined} />);
    await user.click(screen.getByRole('button', { name: 'Info' }));
    expect(screen.getByTestId('console-error-badge').textContent).toBe('2 error(s)');
    expect(screen.queryByTestId('console-warn-badge')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Warnings' }));
    await user.click(screen.getByRole('button', { name: 'Warnings' }));
    expect(screen.getByRole('button', { name: 'Warnings' }).getAttribute('aria-pressed')).toBe('true');
    expect(list().textContent).toBe('No warn logs.');
    await user.click(screen.getByRole('button', { name: 'All' }));
    await user.click(screen.getByRole('button', { name: 'Clear' }));
    expect(list().textContent).toBe('No logs yet. Events will appear here.');
    expect(screen.queryByTestId('console-error-badge')).toBeNull();
    act(() => useUiStore.getState().addConsoleLog('info', 'back again'));
    expect(within(list()).getAllByRole('option')).toHaveLength(1);
  });

  it('collapses to one bar with bare counts, and turns developer mode off from either form', async () => {
    const toggle = vi.fn();
    useSettingsStore.setState({ settings: { ...useSettingsStore.getState().settings, dev_mode: true } });
    const { rerender } = render(<DevConsole collapsed onToggleCollapsed={toggle} />);
    expect(screen.getByTestId('console-error-badge').textContent).toBe('2');
    expect(screen.getByTestId('console-warn-badge').textContent).toBe('1');
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Expand console' }));
    expect(toggle).toHaveBeenCalledOnce();
    rerender(<DevConsole collapsed={false} onToggleCollapsed={toggle} />);
    fireEvent.click(screen.getByRole('button', { name: 'Collapse console' }));
    expect(toggle).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByRole('button', { name: 'Turn off developer mode' }));
    expect(useSettingsStore.getState().settings.dev_mode).toBe(false);
  });
});
