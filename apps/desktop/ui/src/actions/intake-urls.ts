import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { filterIntakeUrls } from '@/lib/intake-filter';
import { setBatchUrls, setNewDownloadUrls } from '@/lib/link-intake';
import { useUiStore } from '@/stores/ui-store';

// Pasted links (and a deep link's URL): the kept links fill the new-download buffer and open the dialog that fits
// their number; without any, nothing happens. Each text is one whole link already, taken from a transfer or an
// event: it is filtered, never cut up again, since a link may hold characters that end a link in running text.
export function intakePastedUrls(texts: readonly string[]): void {
  const links = filterIntakeUrls(texts);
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
