import { toast as sonner } from 'sonner';
import { useSettingsStore } from '@/stores/settings-store';

// Toasts of the interface; each kind shows only while its setting (toast_show_*) is on.
interface ToastOptions {
  description?: string;
  duration?: number;
  // Replaces the toast of that id (a loading toast turning into its outcome).
  id?: string | number;
  action?: { label: string; onClick(): void };
}

type ToastId = string | number;

function show(kind: 'success' | 'error' | 'info', message: string, options: ToastOptions): void {
  const setting = `toast_show_${kind}` as const;
  if (useSettingsStore.getState().settings[setting]) sonner[kind](message, options);
  // A toast this one would have replaced must not stay behind.
  else if (options.id !== undefined) sonner.dismiss(options.id);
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
  // The progress of something the user asked for: always shown, until dismissed or replaced.
  loading(message: string): ToastId {
    return sonner.loading(message);
  },
  dismiss(id: ToastId) {
    sonner.dismiss(id);
  },
};
