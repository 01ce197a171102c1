import { pasteClipboardLinks } from '@/actions/clipboard-intake';
import { exportData } from '@/actions/export-data';
import { importData } from '@/actions/import-data';
import { quitProgram } from '@/actions/quit-program';
import { selectShownDownloads } from '@/actions/select-shown';
import { toggleDevtools } from '@/actions/toggle-devtools';
import { host } from '@/lib/host/host';
import { matchesChord, windowChords, type KeyChord } from '@/lib/key-chords';
import { isTextEntry } from '@/lib/text-entry';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useSettingsStore } from '@/stores/settings-store';
import { useUiStore } from '@/stores/ui-store';

interface Shortcut {
  chord: KeyChord;
  run(): void;
  // Present only while this holds.
  when?(): boolean;
}

const openBulkDelete = () => {
  if (useDownloadsStore.getState().selectedIds.size > 0) useUiStore.getState().setShowBulkDeleteDialog(true);
};

// The window's shortcuts, first match wins.
const shortcuts: readonly Shortcut[] = [
  { chord: windowChords.newDownload, run: () => useUiStore.getState().setShowNewDownloadDialog(true) },
  { chord: windowChords.batchImport, run: () => useUiStore.getState().setShowBatchImportDialog(true) },
  { chord: windowChords.settings, run: () => useUiStore.getState().setShowSettingsDialog(true) },
  { chord: windowChords.queueManager, run: () => useUiStore.getState().setShowQueueManagerDialog(true) },
  { chord: windowChords.selectAll, run: selectShownDownloads },
  { chord: windowChords.clearSelection, run: () => useDownloadsStore.getState().clearSelection() },
  { chord: windowChords.pasteLinks, run: () => void pasteClipboardLinks() },
  { chord: windowChords.deleteSelected, run: openBulkDelete },
  { chord: windowChords.deleteSelectedBack, run: openBulkDelete },
  { chord: windowChords.batchImportMenu, run: () => useUiStore.getState().setShowBatchImportDialog(true) },
  { chord: windowChords.exportDownloads, run: () => void exportData() },
  { chord: windowChords.importDownloads, run: () => void importData() },
  { chord: windowChords.toggleSidebar, run: () => useUiStore.getState().toggleSidebar() },
  { chord: windowChords.quit, run: () => void quitProgram() },
  {
    chord: windowChords.toggleDevtools,
    run: () => void toggleDevtools(),
    when: () => useSettingsStore.getState().settings.dev_mode && host().inside,
  },
];

// Keys typed into a field, or while any dialog, confirmation, picker or prompt is open, are not the window's.
function belongsElsewhere(event: KeyboardEvent): boolean {
  return isTextEntry(event.target) || document.querySelector('[role="dialog"], [role="alertdialog"]') !== null;
}

export function handleWindowKey(event: KeyboardEvent): void {
  if (event.defaultPrevented || belongsElsewhere(event)) return;
  const shortcut = shortcuts.find((entry) => matchesChord(event, entry.chord) && (entry.when?.() ?? true));
  if (!shortcut) return;
  event.preventDefault();
  shortcut.run();
}

// One key handler on the window for the life of the page, listening from before the first render: the handler
// works on the stores alone, so a press made while the stored lists, the language or a dialog's code are still
// loading is acted on, and the dialog it opens shows once it can be drawn.
export function listenForShortcuts(): void {
  window.addEventListener('keydown', handleWindowKey);
}
