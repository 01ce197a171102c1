import { setNewDownloadUrls } from '@/lib/link-intake';
import { useUiStore } from '@/stores/ui-store';
import { extractUrls } from '@/utils/extract-urls';

// Pasted links (and a deep link's URL): the http(s) links fill the new-download buffer and open the dialog that
// fits their number.
export function intakePastedUrls(urls: readonly string[]): void {
  const links = urls.flatMap((url) => extractUrls(url));
  if (links.length === 0) return;
  setNewDownloadUrls(links);
  useUiStore.getState().routeUrlIntake(links.length);
}
