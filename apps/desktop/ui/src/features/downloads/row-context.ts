import { createContext, useContext, type PointerEvent } from 'react';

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
