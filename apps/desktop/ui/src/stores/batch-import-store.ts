import { create } from 'zustand';
import { readStoredState, writeStoredState } from '@/lib/storage/stored-state';

export const batchImportKey = 'corvantile-batch-import';

export interface BatchImportState {
  // HTML pages among the links are hidden, never counted and never added.
  hideHtmlPages: boolean;
  // The added downloads start at once instead of waiting in their queue.
  startImmediately: boolean;
  setHideHtmlPages(hide: boolean): void;
  setStartImmediately(start: boolean): void;
}

type Preferences = Pick<BatchImportState, 'hideHtmlPages' | 'startImmediately'>;

function restore(): Preferences {
  const state = readStoredState(batchImportKey) as Partial<Record<keyof Preferences, unknown>> | undefined;
  const flag = (value: unknown) => (typeof value === 'boolean' ? value : false);
  if (typeof state !== 'object' || state === null) return { hideHtmlPages: false, startImmediately: false };
  return { hideHtmlPages: flag(state.hideHtmlPages), startImmediately: flag(state.startImmediately) };
}

export const useBatchImportStore = create<BatchImportState>()((set, get) => {
  const change = (next: Partial<Preferences>) => {
    set(next);
    const { hideHtmlPages, startImmediately } = get();
    writeStoredState(batchImportKey, { hideHtmlPages, startImmediately });
  };
  return {
    ...restore(),
    setHideHtmlPages: (hide) => change({ hideHtmlPages: hide }),
    setStartImmediately: (start) => change({ startImmediately: start }),
  };
});
