import type { DownloadStatus } from '@/lib/contract/records';
import type { DownloadRecord, ProgressUpdate } from '@/stores/download-record';

// A command that answers with download records (get_downloads, the adding commands) answers with what the back end
// held when it ran. Its events travel beside its answer, so what they tell while the call is in flight may be newer:
// a batch started at once is "downloading" by the time its answer, written as "queued", arrives. While such a call
// is in flight its window notes what events (and the user's own changes) did to each download, so that the answer
// fills in only the rest.
export interface AnswerWindow {
  // The fields of each record changed during the call; 'all' when the whole record was replaced.
  readonly changed: Map<string, Set<keyof DownloadRecord> | 'all'>;
  readonly removed: Set<string>;
  // What events told of downloads the list did not hold yet (their "download-added" came before the call, or was
  // lost): the last status, and the progress after it.
  readonly heard: Map<string, HeardEvents>;
}

export interface HeardEvents {
  status?: { status: DownloadStatus; error: string | null };
  progress: Map<string, ProgressUpdate>;
}

const open = new Set<AnswerWindow>();

export function openAnswerWindow(): AnswerWindow {
  const window: AnswerWindow = { changed: new Map(), removed: new Set(), heard: new Map() };
  open.add(window);
  return window;
}

export function closeAnswerWindow(window: AnswerWindow): void {
  open.delete(window);
}

export function anyAnswerWindowOpen(): boolean {
  return open.size > 0;
}

export function noteChanged(id: string, fields: readonly (keyof DownloadRecord)[] | 'all'): void {
  for (const window of open) {
    const known = window.changed.get(id);
    if (fields === 'all' || known === 'all') window.changed.set(id, 'all');
    else window.changed.set(id, new Set([...(known ?? []), ...fields]));
  }
}

export function noteRemoved(id: string): void {
  for (const window of open) {
    window.removed.add(id);
    window.changed.set(id, 'all');
  }
}

function heardOf(window: AnswerWindow, id: string): HeardEvents {
  let heard = window.heard.get(id);
  if (!heard) window.heard.set(id, (heard = { progress: new Map() }));
  return heard;
}

// A status of a download the list does not hold.
export function noteHeardStatus(id: string, status: DownloadStatus, error: string | null): void {
  for (const window of open) {
    const heard = heardOf(window, id);
    heard.status = { status, error };
    heard.progress.clear();
  }
}

// Progress of a download the list does not hold; only the latest of each kind and segment counts.
export function noteHeardProgress(update: ProgressUpdate): void {
  const key = update.kind === 'download' ? 'download' : `segment ${update.position}`;
  for (const window of open) heardOf(window, update.id).progress.set(key, update);
}
