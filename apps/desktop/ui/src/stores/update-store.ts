import { create } from 'zustand';

// "unavailable": this build has no update channel, so no check can ever succeed.
export type UpdateStatus =
  'idle' | 'checking' | 'current' | 'downloading' | 'ready' | 'installing' | 'error' | 'unavailable';

// Which step the last "error" came from: a failed install reads differently from a failed check, and a package
// that failed its checks is named with the reason.
export type UpdateFailure = 'check' | 'install' | 'refused';

// Where the self-update stands in this run; nothing of it is kept across starts.
export interface UpdateState {
  status: UpdateStatus;
  // The version found, without a leading "v".
  version: string | null;
  // Set only while the status is "error".
  failure: UpdateFailure | null;
  // Why a package was refused; set only with that failure.
  reason: string | null;
  // A change of status without a version clears it.
  setStatus(status: UpdateStatus, version?: string | null): void;
  setFailed(failure: UpdateFailure, reason?: string): void;
}

export const useUpdateStore = create<UpdateState>()((set) => ({
  status: 'idle',
  version: null,
  failure: null,
  reason: null,
  setStatus: (status, version = null) => set({ status, version, failure: null, reason: null }),
  setFailed: (failure, reason) => set({ status: 'error', version: null, failure, reason: reason ?? null }),
}));
