import { create } from 'zustand';

// The queues the back end runs, as its queue events have told since the page loaded: started by hand or by a
// schedule, until stopped or done. Not stored: a reloaded page learns them from the next events.
export interface RunningQueuesState {
  running: ReadonlySet<string>;
  queueStarted(id: string): void;
  queueEnded(id: string): void;
}

export const useRunningQueuesStore = create<RunningQueuesState>()((set, get) => ({
  running: new Set(),
  queueStarted(id) {
    if (!get().running.has(id)) set({ running: new Set(get().running).add(id) });
  },
  queueEnded(id) {
    const running = get().running;
    if (!running.has(id)) return;
    const next = new Set(running);
    next.delete(id);
    set({ running: next });
  },
}));
