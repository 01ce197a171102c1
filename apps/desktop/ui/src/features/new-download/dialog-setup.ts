import { useSyncExternalStore } from 'react';
import {
  takeBatchUrls,
  takeIntakeCookies,
  takeMediaIntake,
  takeNewDownloadUrls,
  type MediaIntake,
} from '@/lib/link-intake';
import { useUiStore, type UiState } from '@/stores/ui-store';

// What the dialog starts from: the link-intake buffers as they were when it was shown or when a new intake
// arrived while it was shown. `count` tells one initialisation from the next.
export interface DialogSetup {
  count: number;
  link: string;
  cookies: string | null;
  media: MediaIntake | null;
}

let current: DialogSetup = { count: 0, link: '', cookies: null, media: null };
// The intake value last handled; "" while the dialog is hidden, so that every showing starts afresh.
let handledIntake = '';
const listeners = new Set<() => void>();

function follow(state: Pick<UiState, 'showNewDownloadDialog' | 'urlIntakeNonce'>): void {
  if (!state.showNewDownloadDialog) {
    handledIntake = '';
    return;
  }
  const intake = String(state.urlIntakeNonce);
  if (intake === handledIntake) return;
  handledIntake = intake;
  // Both lists are taken, so both are emptied; the batch list serves when one link came through it.
  const single = takeNewDownloadUrls();
  const batch = takeBatchUrls();
  const links = single.length > 0 ? single : batch;
  current = { count: current.count + 1, link: links[0] ?? '', cookies: takeIntakeCookies(), media: takeMediaIntake() };
  for (const listener of listeners) listener();
}

// Taken outside the drawing, so that a drawing done twice never takes the buffers twice.
follow(useUiStore.getState());
useUiStore.subscribe(follow);

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useDialogSetup(): DialogSetup {
  return useSyncExternalStore(subscribe, () => current);
}
