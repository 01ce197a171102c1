import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';

// Shows or hides the web view's developer tools. Only the program's development builds allow it; elsewhere the
// program's refusal is shown.
export async function toggleDevtools(): Promise<void> {
  try {
    await host().operation('webview.toggle_devtools', {});
    toast.success(i18n.t('toasts.toggledDevtools'));
  } catch (error) {
    log.error('Failed to toggle devtools:', errorText(error));
    toast.error(i18n.t('toasts.toggleDevtoolsFailed'), { description: errorText(error) });
  }
}

// Tools > Open DevTools: in a plain browser the browser's own key opens them.
export function openDevtools(): Promise<void> {
  if (!host().inside) {
    toast.info(i18n.t('toasts.devtoolsBrowserHint'));
    return Promise.resolve();
  }
  return toggleDevtools();
}
