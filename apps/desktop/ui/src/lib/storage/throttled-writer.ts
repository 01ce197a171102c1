// Writes at most once per `delayMs`: the first change after a write schedules the next one, later changes ride
// along. `flush` writes a pending change now; `hold` stops writing for the rest of the page's life (a reset that
// is about to reload the page must not have its cleared storage written again).
export interface ThrottledWriter {
  schedule(): void;
  flush(): void;
  hold(): void;
  readonly pending: boolean;
}

export function createThrottledWriter(write: () => void, delayMs: number): ThrottledWriter {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let held = false;
  const run = () => {
    timer = undefined;
    if (!held) write();
  };
  return {
    schedule() {
      if (held || timer !== undefined) return;
      timer = setTimeout(run, delayMs);
    },
    flush() {
      if (timer === undefined) return;
      clearTimeout(timer);
      run();
    },
    hold() {
      held = true;
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
    },
    get pending() {
      return timer !== undefined;
    },
  };
}
