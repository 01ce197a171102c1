// The console's selection: a set of entry ids and the entry a range starts from. Every step works on the ids of
// the shown entries, in shown order.
export interface ConsoleSelection {
  selected: ReadonlySet<string>;
  anchor: string | null;
}

export const noSelection: ConsoleSelection = { selected: new Set(), anchor: null };

export type ClickKind = 'plain' | 'toggle' | 'range';

const alone = (id: string): ConsoleSelection => ({ selected: new Set([id]), anchor: id });

export function clickKind(event: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }): ClickKind {
  if (event.shiftKey) return 'range';
  return event.ctrlKey || event.metaKey ? 'toggle' : 'plain';
}

export function clickEntry(
  selection: ConsoleSelection,
  shown: readonly string[],
  id: string,
  kind: ClickKind,
): ConsoleSelection {
  if (kind === 'toggle') {
    const next = new Set(selection.selected);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return { selected: new Set(shown.filter((shownId) => next.has(shownId))), anchor: id };
  }
  if (kind === 'range') {
    const from = selection.anchor === null ? -1 : shown.indexOf(selection.anchor);
    const to = shown.indexOf(id);
    if (from < 0 || to < 0) return alone(id);
    return { selected: new Set(shown.slice(Math.min(from, to), Math.max(from, to) + 1)), anchor: selection.anchor };
  }
  return alone(id);
}

// The context menu acts on the selection when it opens on a selected entry, else on that entry alone.
export function openMenuOn(selection: ConsoleSelection, id: string): ConsoleSelection {
  return selection.selected.has(id) ? selection : alone(id);
}

export function selectAll(shown: readonly string[]): ConsoleSelection {
  return { selected: new Set(shown), anchor: shown[0] ?? null };
}
