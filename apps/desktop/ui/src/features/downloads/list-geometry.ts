// Pointer and menu geometry of the list, in pixels.

export const autoScrollZone = 56;
export const autoScrollMaxStep = 18;

// The scroll step of one frame while a rubber band is held at window height `y` over a list whose top and bottom
// edges are at `top` and `bottom`: 18 px at the zone's outer edge, growing beyond it.
export function autoScrollStep(y: number, top: number, bottom: number): number {
  if (y < top + autoScrollZone) return -Math.ceil(((top + autoScrollZone - y) / autoScrollZone) * autoScrollMaxStep);
  if (y > bottom - autoScrollZone)
    return Math.ceil(((y - (bottom - autoScrollZone)) / autoScrollZone) * autoScrollMaxStep);
  return 0;
}

// The position of the row at a content offset: the last row that starts at or before it.
function rowAt(starts: readonly number[], offset: number): number {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if ((starts[middle] ?? 0) <= offset) low = middle;
    else high = middle - 1;
  }
  return low;
}

// The rows a rubber band from `y1` to `y2` (content offsets) covers, as positions [first, last], from the rows'
// start offsets alone; null when the band misses the content.
export function bandRows(
  starts: readonly number[],
  contentHeight: number,
  y1: number,
  y2: number,
): [number, number] | null {
  const top = Math.min(y1, y2);
  const bottom = Math.max(y1, y2);
  if (starts.length === 0 || bottom < 0 || top > contentHeight - 1) return null;
  const clampedTop = Math.max(0, top);
  const clampedBottom = Math.min(contentHeight - 1, bottom);
  return [rowAt(starts, clampedTop), rowAt(starts, clampedBottom)];
}

export interface RowRange {
  startIndex: number;
  endIndex: number;
  overscan: number;
  count: number;
}

// The rows to draw for a view from `viewStart` to `viewEnd` (content offsets): those in it and `overscan` more on
// each side. `range` is the virtualizer's view range, which holds the row before the view's start (or after its
// end) when that edge falls into the gap between two rows; such a row is left to the overscan.
export function rowsToDraw(
  range: RowRange,
  rows: ReadonlyArray<{ start: number; end: number }>,
  viewStart: number,
  viewEnd: number,
): number[] {
  let first = range.startIndex;
  let last = range.endIndex;
  if (first < last && (rows[first]?.end ?? Number.POSITIVE_INFINITY) <= viewStart) first += 1;
  if (last > first && (rows[last]?.start ?? Number.NEGATIVE_INFINITY) >= viewEnd) last -= 1;
  const from = Math.max(0, first - range.overscan);
  const to = Math.min(range.count - 1, last + range.overscan);
  return Array.from({ length: Math.max(0, to - from + 1) }, (_, offset) => from + offset);
}

export const menuItemHeight = 36;
const menuWidth = 200;
const menuMargin = 10;

// Where a menu of `items` rows opened at (x, y) sits so that it stays inside the window.
export function placeMenu(
  x: number,
  y: number,
  items: number,
  windowWidth: number,
  windowHeight: number,
): { left: number; top: number } {
  const height = menuItemHeight * items;
  return {
    left: Math.max(menuMargin, Math.min(x, windowWidth - menuWidth - menuMargin)),
    top: Math.max(menuMargin, Math.min(y, windowHeight - height - menuMargin)),
  };
}
