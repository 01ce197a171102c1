// Key chords of the window. Mod is Ctrl or Cmd, whichever the system uses; either satisfies it everywhere.
export interface KeyChord {
  key: string;
  mod?: boolean;
  shift?: boolean;
  alt?: boolean;
}

export type ChordKeys = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>;

// A chord without Mod matches only while neither Ctrl nor Cmd is held; Shift and Alt must be held exactly when
// the chord names them.
export function matchesChord(event: ChordKeys, chord: KeyChord): boolean {
  if (event.key.toLowerCase() !== chord.key.toLowerCase()) return false;
  if ((event.ctrlKey || event.metaKey) !== Boolean(chord.mod)) return false;
  return event.shiftKey === Boolean(chord.shift) && event.altKey === Boolean(chord.alt);
}

// The chords menus show next to their items, so that a shown chord is always one that works.
export const windowChords = {
  newDownload: { key: 'n', mod: true },
  batchImport: { key: 'i', mod: true, shift: true },
  settings: { key: ',', mod: true },
  queueManager: { key: 'j', mod: true },
  selectAll: { key: 'a', mod: true },
  clearSelection: { key: 'Escape' },
  pasteLinks: { key: 'v', mod: true },
  deleteSelected: { key: 'Delete' },
  deleteSelectedBack: { key: 'Backspace' },
  toggleDevtools: { key: 'd', mod: true, alt: true },
  // Shown by the menu bar and the tray menu only.
  batchImportMenu: { key: 'n', mod: true, shift: true },
  exportDownloads: { key: 'e', mod: true },
  importDownloads: { key: 'i', mod: true },
  toggleSidebar: { key: 'b', mod: true },
  quit: { key: 'q', mod: true },
} as const satisfies Record<string, KeyChord>;

// "Ctrl+Shift+I": the written form of a chord, as the menus show it.
export function chordLabel(chord: KeyChord): string {
  const key = chord.key.length === 1 ? chord.key.toUpperCase() : chord.key;
  return [chord.mod && 'Ctrl', chord.shift && 'Shift', chord.alt && 'Alt', key].filter(Boolean).join('+');
}

// "CmdOrCtrl+Shift+N": a chord in the host's notation, as the native menus carry it.
export function menuAccelerator(chord: KeyChord): string {
  const key = chord.key.length === 1 ? chord.key.toUpperCase() : chord.key;
  return [chord.mod && 'CmdOrCtrl', chord.shift && 'Shift', chord.alt && 'Alt', key].filter(Boolean).join('+');
}
