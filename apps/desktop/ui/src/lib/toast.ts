import { toast as sonner } from 'sonner';
import { useSettingsStore } from '@/stores/settings-store';

// Toasts of the interface; each kind shows only while its setting (toast_show_*) is on.
interface ToastOptions {
  description?: string;
  duration?: number;
}

export const toast = {
  success(message: string, options: ToastOptions = {}) {
    if (useSettingsStore.getState().settings.toast_show_success) sonner.success(message, options);
  },
  error(message: string, options: ToastOptions = {}) {
    if (useSettingsStore.getState().settings.toast_show_error) sonner.error(message, options);
  },
  info(message: string, options: ToastOptions = {}) {
    if (useSettingsStore.getState().settings.toast_show_info) sonner.info(message, options);
  },
};
