// The sizes of the vertical split, in percent of its height. Nothing is stored: every page starts from these.
export const downloadsPanel = { withConsole: 70, alone: 100, min: 30, max: 100 } as const;
export const consolePanel = {
  defaultSize: 30,
  expanded: { min: 10, max: 60 },
  // Shrunk to its bar by its own control.
  collapsed: { min: 3, max: 3 },
  // Dragged below half its minimum it snaps shut.
  closedSize: 0,
} as const;
