import { i18n } from '@/i18n/i18n';
import { filterIntakeUrls } from '@/lib/intake-filter';
import { setBatchUrls, setNewDownloadUrls } from '@/lib/link-intake';
import { toast } from '@/lib/toast';
import { useUiStore } from '@/stores/ui-store';
import { extractUrls } from '@/utils/extract-urls';

// Pasted links (and a deep link's URL): the kept links fill the new-download buffer and open the dialog that fits
// their number; without any, nothing happens.
export function intakePastedUrls(texts: readonly string[]): void {
  const links = filterIntakeUrls(texts.flatMap((text) => extractUrls(text)));
  if (links.length === 0) return;
  setNewDownloadUrls(links);
  useUiStore.getState().routeUrlIntake(links.length);
}

// Dropped links fill the batch buffer (one link still reaches the new-download dialog through it); a drop that
// brought none says so.
export function intakeDroppedUrls(texts: readonly string[]): void {
  const links = filterIntakeUrls(texts);
  if (links.length === 0) {
    toast.error(i18n.t('toasts.noUrlsFound'));
    return;
  }
  setBatchUrls(links);
  useUiStore.getState().routeUrlIntake(links.length);
}
