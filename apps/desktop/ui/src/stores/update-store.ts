import { create } from 'zustand';

export type UpdateStatus = 'idle' | 'checking' | 'current' | 'downloading' | 'ready' | 'installing' | 'error';

// Where the self-update stands in this run; nothing of it is kept across starts.
export interface UpdateState {
  status: UpdateStatus;
  // The version found, without a leading "v".
  version: string | null;
  // A change of status without a version clears it.
  setStatus(status: UpdateStatus, version?: string | null): void;
}

export const useUpdateStore = create<UpdateState>()((set) => ({
  status: 'idle',
  version: null,
  setStatus: (status, version = null) => set({ status, version }),
}));
