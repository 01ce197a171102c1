import { toast as sonner } from 'sonner';
import { ArrivalBursts } from '@/lib/arrival-bursts';
import { useSettingsStore } from '@/stores/settings-store';

// Toasts of the interface; each kind shows only while its setting (toast_show_*) is on.
interface ToastOptions {
  description?: string;
  duration?: number;
  // Replaces the toast of that id (a loading toast turning into its outcome).
  id?: string | number;
  action?: { label: string; onClick(): void };
  onDismiss?(): void;
}

type ToastId = string | number;
type ToastKind = 'success' | 'error' | 'info';

function show(kind: ToastKind, message: string, options: ToastOptions): void {
  const setting = `toast_show_${kind}` as const;
  if (useSettingsStore.getState().settings[setting]) sonner[kind](message, options);
  // A toast this one would have replaced must not stay behind.
  else if (options.id !== undefined) sonner.dismiss(options.id);
}

// Toasts of one group that each arrive within this time of the one before share one toast. The toast shows as long,
// and its time on screen starts again at each change, so a group lasts exactly while its toast shows.
export const ToastGroupQuietMs = 4000;
const groups = new ArrivalBursts(ToastGroupQuietMs);

// What a grouped toast says: `one` while its group holds one arrival, `many(count)` once more have joined.
export interface GroupedText {
  one: string;
  many(count: number): string;
  description?: string;
}

export const toast = {
  success(message: string, options: ToastOptions = {}) {
    show('success', message, options);
  },
  error(message: string, options: ToastOptions = {}) {
    show('error', message, options);
  },
  info(message: string, options: ToastOptions = {}) {
    show('info', message, options);
  },
  // Toasts of one group (downloads completing) that arrive close together become one toast that counts them,
  // changed in place, instead of a stack of toasts.
  grouped(kind: ToastKind, group: string, text: GroupedText) {
    const key = `${kind}:${group}`;
    const { count, serial } = groups.arrive(key);
    show(kind, count === 1 ? text.one : text.many(count), {
      id: `${key}:${serial}`,
      duration: ToastGroupQuietMs,
      description: text.description,
      // Once the user closes the toast, the next arrival shows a toast of its own.
      onDismiss: () => groups.end(key, serial),
    });
  },
  // The progress of something the user asked for: always shown, until dismissed or replaced.
  loading(message: string): ToastId {
    return sonner.loading(message);
  },
  dismiss(id: ToastId) {
    sonner.dismiss(id);
  },
};
