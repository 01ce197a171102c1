import { create } from 'zustand';

export type ConsoleLevel = 'info' | 'warn' | 'error' | 'debug';
const consoleLevels: readonly ConsoleLevel[] = ['info', 'warn', 'error', 'debug'];

export interface ConsoleLogEntry {
  id: string;
  level: ConsoleLevel;
  message: string;
  data?: unknown;
  timestamp: number;
}

export interface ConfirmDialogConfig {
  title: string;
  description: string;
  confirmLabel?: string;
  cancelLabel?: string;
  variant?: 'destructive' | 'primary';
  onConfirm: () => void | Promise<void>;
  onCancel?: () => void;
}

// The queue editor while it is open: the queue it edits, or none for a new queue.
export interface QueueEditorState {
  queueId: string | null;
}

export type ConsoleLogLimits = Record<ConsoleLevel, number>;

export type NewConsoleLog = Pick<ConsoleLogEntry, 'level' | 'message' | 'data'>;

export interface UiState {
  sidebarCollapsed: boolean;
  showNewDownloadDialog: boolean;
  showBatchImportDialog: boolean;
  showQueueManagerDialog: boolean;
  queueEditor: QueueEditorState | null;
  // The download whose details dialog is open, one at a time.
  detailsDownloadId: string | null;
  showSettingsDialog: boolean;
  showAboutDialog: boolean;
  showDevConsole: boolean;
  confirmDialogOpen: boolean;
  confirmDialogConfig: ConfirmDialogConfig | null;
  showBulkDeleteDialog: boolean;
  isDragging: boolean;
  urlIntakeNonce: number;
  consoleLogs: readonly ConsoleLogEntry[];
  consoleLogLimits: ConsoleLogLimits;

  toggleSidebar(): void;
  setShowNewDownloadDialog(open: boolean): void;
  setShowBatchImportDialog(open: boolean): void;
  setShowQueueManagerDialog(open: boolean): void;
  openQueueEditor(queueId: string | null): void;
  closeQueueEditor(): void;
  openDownloadDetails(id: string): void;
  closeDownloadDetails(): void;
  setShowSettingsDialog(open: boolean): void;
  setShowAboutDialog(open: boolean): void;
  setShowBulkDeleteDialog(open: boolean): void;
  openConfirmDialog(config: ConfirmDialogConfig): void;
  closeConfirmDialog(): void;
  setIsDragging(dragging: boolean): void;
  routeUrlIntake(count: number): void;
  setConsoleLogLimits(limits: Partial<ConsoleLogLimits>): void;
  addConsoleLog(level: ConsoleLevel, message: string, data?: unknown): void;
  // Several entries as one change, in order.
  addConsoleLogs(logs: readonly NewConsoleLog[]): void;
  clearConsoleLogs(): void;
}

// Each level keeps its newest entries up to its limit (100 when the limit is 0 or missing).
function trim(entries: readonly ConsoleLogEntry[], limits: ConsoleLogLimits): ConsoleLogEntry[] {
  const kept: ConsoleLogEntry[] = [];
  const counts: Partial<Record<ConsoleLevel, number>> = {};
  for (let index = entries.length - 1; index >= 0; index -= 1) {
    const entry = entries[index];
    if (!entry || !consoleLevels.includes(entry.level)) continue;
    const limit = limits[entry.level] || 100;
    const count = counts[entry.level] ?? 0;
    if (count >= limit) continue;
    counts[entry.level] = count + 1;
    kept.push(entry);
  }
  return kept.reverse();
}

export const useUiStore = create<UiState>()((set, get) => ({
  sidebarCollapsed: false,
  showNewDownloadDialog: false,
  showBatchImportDialog: false,
  showQueueManagerDialog: false,
  queueEditor: null,
  detailsDownloadId: null,
  showSettingsDialog: false,
  showAboutDialog: false,
  showDevConsole: true,
  confirmDialogOpen: false,
  confirmDialogConfig: null,
  showBulkDeleteDialog: false,
  isDragging: false,
  urlIntakeNonce: 0,
  consoleLogs: [],
  consoleLogLimits: { info: 200, warn: 100, error: 100, debug: 100 },

  toggleSidebar: () => set({ sidebarCollapsed: !get().sidebarCollapsed }),
  setShowNewDownloadDialog: (open) => set({ showNewDownloadDialog: open }),
  setShowBatchImportDialog: (open) => set({ showBatchImportDialog: open }),
  // The editor opened from the manager goes with it.
  setShowQueueManagerDialog: (open) =>
    set(
      open || !get().showQueueManagerDialog
        ? { showQueueManagerDialog: open }
        : { showQueueManagerDialog: false, queueEditor: null },
    ),
  openQueueEditor: (queueId) => set({ queueEditor: { queueId } }),
  closeQueueEditor: () => set({ queueEditor: null }),
  openDownloadDetails: (id) => set({ detailsDownloadId: id }),
  closeDownloadDetails: () => set({ detailsDownloadId: null }),
  setShowSettingsDialog: (open) => set({ showSettingsDialog: open }),
  setShowAboutDialog: (open) => set({ showAboutDialog: open }),
  setShowBulkDeleteDialog: (open) => set({ showBulkDeleteDialog: open }),
  openConfirmDialog: (config) => set({ confirmDialogOpen: true, confirmDialogConfig: config }),
  closeConfirmDialog: () => set({ confirmDialogOpen: false, confirmDialogConfig: null }),
  setIsDragging: (dragging) => set({ isDragging: dragging }),
  routeUrlIntake: (count) =>
    set({
      urlIntakeNonce: get().urlIntakeNonce + 1,
      showNewDownloadDialog: count === 1,
      showBatchImportDialog: count > 1,
    }),
  setConsoleLogLimits: (limits) => set({ consoleLogLimits: { ...get().consoleLogLimits, ...limits } }),
  addConsoleLog: (level, message, data) => get().addConsoleLogs([{ level, message, data }]),
  addConsoleLogs: (logs) => {
    const timestamp = Date.now();
    const entries = logs.map(({ level, message, data }) => {
      const entry: ConsoleLogEntry = { id: crypto.randomUUID(), level, message, timestamp };
      if (data !== undefined) entry.data = data;
      return entry;
    });
    set({ consoleLogs: trim([...get().consoleLogs, ...entries], get().consoleLogLimits) });
  },
  clearConsoleLogs: () => set({ consoleLogs: [] }),
}));
