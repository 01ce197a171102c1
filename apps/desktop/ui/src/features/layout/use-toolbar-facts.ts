import { queueActivity, type QueueActivity } from '@/lib/queue-activity';
import type { DownloadRecord } from '@/stores/download-record';
import { selectFilteredDownloads } from '@/stores/downloads-selectors';
import { useDownloadsStore, type DownloadsState } from '@/stores/downloads-store';

export interface ToolbarFacts extends QueueActivity {
  // The shown downloads (status filter and search; the sidebar's narrowing does not apply), unsorted, for clearing.
  shown: readonly DownloadRecord[];
}

// Progress events and sorting change neither the records nor the filters, so they reuse the last facts and leave
// the toolbar alone.
let last: { downloads: DownloadsState['downloads']; filter: string; search: string; facts: ToolbarFacts } | undefined;

function selectToolbarFacts(state: DownloadsState): ToolbarFacts {
  if (last && last.downloads === state.downloads && last.filter === state.filter && last.search === state.searchQuery) {
    return last.facts;
  }
  const shown = selectFilteredDownloads(state);
  const facts = { ...queueActivity(shown), shown };
  last = { downloads: state.downloads, filter: state.filter, search: state.searchQuery, facts };
  return facts;
}

export function useToolbarFacts(): ToolbarFacts {
  return useDownloadsStore(selectToolbarFacts);
}
