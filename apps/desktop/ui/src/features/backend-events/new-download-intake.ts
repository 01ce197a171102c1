import type { EventPayload } from '@/lib/contract/events';
import { setIntakeCookies, setMediaIntake, setNewDownloadUrls } from '@/lib/link-intake';
import { useUiStore } from '@/stores/ui-store';

// A link handed over by a deep link (text) or the browser extension (object) fills the new-download buffers;
// the dialog opens in every case, empty when nothing usable came.
export function intakeNewDownload(payload: EventPayload<'show-new-download-dialog'>): void {
  if (typeof payload === 'string' && payload !== '') {
    setNewDownloadUrls([payload]);
    setIntakeCookies(null);
    setMediaIntake(null);
  } else if (payload !== null && typeof payload === 'object' && payload.url) {
    setNewDownloadUrls([payload.url]);
    setIntakeCookies(payload.cookies ?? null);
    const protocol = payload.media_protocol;
    setMediaIntake(
      protocol === 'hls' || protocol === 'dash'
        ? {
            protocol,
            master_url: payload.media_master_url || payload.url,
            page_title: payload.media_page_title ?? null,
            variant_index: payload.variant_index ?? null,
            referrer: payload.referrer ?? null,
          }
        : null,
    );
  }
  useUiStore.getState().routeUrlIntake(1);
}
