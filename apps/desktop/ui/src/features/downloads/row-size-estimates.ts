// The height to assume for rows not yet drawn, learned per shape (with or without a progress bar) from the first
// row of that shape drawn. Placing undrawn rows at their true height matters for speed: each row whose measured
// height differs from the guess moves every row after it, and above the view the scroll position too.
export function createRowSizeEstimates(fallback: number) {
  const learned = new Map<boolean, number>();
  return {
    estimate: (withProgress: boolean): number => learned.get(withProgress) ?? fallback,
    known: (withProgress: boolean): number | undefined => learned.get(withProgress),
    learn(withProgress: boolean, size: number): void {
      if (size > 0) learned.set(withProgress, size);
    },
  };
}
