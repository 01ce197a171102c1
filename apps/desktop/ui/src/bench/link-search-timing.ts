import { dedupeLinks } from '@/lib/batch-links';
import { extractUrls } from '@/utils/extract-urls';

export interface LinkSearchTiming {
  ms: number;
  links: number;
}

declare global {
  interface Window {
    __CORVANTILE_BENCH__?: { timeLinkSearch(text: string): LinkSearchTiming };
  }
}

// Lets the bench time the batch dialog's link search (find, then de-duplicate) on a text of its own.
export function exposeLinkSearch(): void {
  window.__CORVANTILE_BENCH__ = {
    timeLinkSearch(text) {
      const started = performance.now();
      const links = dedupeLinks(extractUrls(text)).length;
      return { ms: performance.now() - started, links };
    },
  };
}
