// When the page last scrolled, any of its scrolling boxes; one listener for the whole page, from the start.
let lastScroll = Number.NEGATIVE_INFINITY;

if (typeof document !== 'undefined') {
  document.addEventListener(
    'scroll',
    () => {
      lastScroll = performance.now();
    },
    { capture: true, passive: true },
  );
}

// Runs `task` once the page has gone `quietMs` without scrolling (at once when it has), so that long work which
// can wait (writing a large cache) does not stop a scroll mid-way. Returns a cancel.
export function afterScrollingStops(task: () => void, quietMs: number): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const check = () => {
    const left = lastScroll + quietMs - performance.now();
    if (left <= 0) {
      timer = undefined;
      task();
    } else timer = setTimeout(check, left);
  };
  check();
  return () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
}
