import { categoryFolder } from '@/actions/download-folders';
import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';

// Opens the category's folder; the back end creates it first when it is missing.
export async function openCategoryFolder(categoryId: string): Promise<void> {
  if (!host().inside) {
    toast.info(i18n.t('toasts.openFolderDesktopOnly'));
    return;
  }
  try {
    await host().invoke('open_folder', { path: await categoryFolder(categoryId) });
  } catch (error) {
    log.error('Failed to open category folder:', errorText(error));
    toast.error(i18n.t('toasts.openFolderFailed'));
  }
}
