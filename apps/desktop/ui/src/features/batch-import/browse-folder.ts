import { toast } from '@/actions/toast';
import { setFolderByHand, useBatchSession } from '@/features/batch-import/batch-session';
import { i18n } from '@/i18n/i18n';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';

// The host's folder picker, starting in the current folder unless that still begins with "~".
export async function browseForFolder(): Promise<void> {
  if (!host().inside) {
    toast.error(i18n.t('toasts.browseDesktopOnly'));
    return;
  }
  const current = useBatchSession.getState().folder;
  try {
    const start = current !== '' && !current.startsWith('~') ? { default_path: current } : {};
    const [chosen] = await host().operation('dialog.open', { directory: true, multiple: false, ...start });
    if (chosen !== undefined) setFolderByHand(chosen);
  } catch (error) {
    log.error('Failed to open directory picker:', errorText(error));
    toast.error(i18n.t('toasts.dirPickerFailed'));
  }
}
