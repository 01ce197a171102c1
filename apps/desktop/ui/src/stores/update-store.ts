import { create } from 'zustand';

export type UpdateStatus = 'idle' | 'checking' | 'current' | 'downloading' | 'ready' | 'installing' | 'error';

// Which step the last "error" came from: a failed install reads differently from a failed check.
export type UpdateFailure = 'check' | 'install';

// Where the self-update stands in this run; nothing of it is kept across starts.
export interface UpdateState {
  status: UpdateStatus;
  // The version found, without a leading "v".
  version: string | null;
  // Set only while the status is "error".
  failure: UpdateFailure | null;
  // A change of status without a version clears it.
  setStatus(status: UpdateStatus, version?: string | null): void;
  setFailed(failure: UpdateFailure): void;
}

export const useUpdateStore = create<UpdateState>()((set) => ({
  status: 'idle',
  version: null,
  failure: null,
  setStatus: (status, version = null) => set({ status, version, failure: null }),
  setFailed: (failure) => set({ status: 'error', version: null, failure }),
}));
