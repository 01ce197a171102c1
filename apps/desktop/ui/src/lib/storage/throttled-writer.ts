// Writes at most once per `delayMs`: the first change after a write schedules the next one, later changes ride
// along. `flush` writes a pending change now; `hold` stops writing for the rest of the page's life (a reset that
// is about to reload the page must not have its cleared storage written again). With `settle`, a write that is
// due waits further until `settle` runs it (it answers a cancel).
export interface ThrottledWriter {
  schedule(): void;
  flush(): void;
  hold(): void;
  readonly pending: boolean;
}

type Settle = (run: () => void) => () => void;

export function createThrottledWriter(write: () => void, delayMs: number, settle?: Settle): ThrottledWriter {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let cancelSettle: (() => void) | undefined;
  let held = false;
  const stop = () => {
    if (timer !== undefined) clearTimeout(timer);
    cancelSettle?.();
    timer = undefined;
    cancelSettle = undefined;
  };
  const run = () => {
    stop();
    if (!held) write();
  };
  const due = () => {
    timer = undefined;
    if (!settle) {
      run();
      return;
    }
    let settled = false;
    const cancel = settle(() => {
      settled = true;
      run();
    });
    if (!settled) cancelSettle = cancel;
  };
  return {
    schedule() {
      if (held || timer !== undefined || cancelSettle !== undefined) return;
      timer = setTimeout(due, delayMs);
    },
    flush() {
      if (timer !== undefined || cancelSettle !== undefined) run();
    },
    hold() {
      held = true;
      stop();
    },
    get pending() {
      return timer !== undefined || cancelSettle !== undefined;
    },
  };
}
