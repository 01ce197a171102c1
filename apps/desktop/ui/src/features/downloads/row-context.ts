import { createContext, useContext, type PointerEvent, type SyntheticEvent } from 'react';

// What rows learn from the list that holds them, without re-rendering when it changes.
export interface RowListContext {
  // the ids on show, in list order (the range a Shift-click extends over)
  shownIds(): readonly string[];
  onRowPointerDown(event: PointerEvent<HTMLElement>, id: string): void;
}

export const RowList = createContext<RowListContext>({ shownIds: () => [], onRowPointerDown: () => undefined });

export function useRowList(): RowListContext {
  return useContext(RowList);
}

// React passes events from portals (menus, dialogs) up through the components that render them; a handler that
// means its own element's DOM asks this first.
export function fromInside(event: SyntheticEvent): boolean {
  return event.target instanceof Node && event.currentTarget.contains(event.target);
}
