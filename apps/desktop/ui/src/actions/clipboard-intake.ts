import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { setNewDownloadUrls } from '@/lib/link-intake';
import { errorText, log } from '@/lib/log';
import { useUiStore } from '@/stores/ui-store';
import { extractUrls } from '@/utils/extract-urls';

// The clipboard's links go to the new-download buffer as they are (no filter: the user copied them on purpose);
// one opens the new-download dialog, more the batch-import dialog.
function openWith(links: readonly string[]): void {
  setNewDownloadUrls(links);
  const ui = useUiStore.getState();
  if (links.length === 1) ui.setShowNewDownloadDialog(true);
  else ui.setShowBatchImportDialog(true);
}

// Mod+V and the list's "Paste links": quiet when there is nothing or the clipboard cannot be read.
export async function pasteClipboardLinks(): Promise<void> {
  let text: string;
  try {
    text = await navigator.clipboard.readText();
  } catch (error) {
    log.error('Clipboard read failed:', errorText(error));
    return;
  }
  const links = extractUrls(text);
  if (links.length > 0) openWith(links);
}

// Add > From clipboard: says when there is nothing to take or the clipboard cannot be read.
export async function takeClipboardLinks(): Promise<void> {
  let text: string;
  try {
    text = await navigator.clipboard.readText();
  } catch (error) {
    log.error('Failed to read clipboard:', errorText(error));
    toast.error(i18n.t('toasts.clipboardReadFailed'));
    return;
  }
  const links = extractUrls(text);
  if (links.length === 0) toast.info(i18n.t('toasts.noUrlsInClipboard'));
  else openWith(links);
}
