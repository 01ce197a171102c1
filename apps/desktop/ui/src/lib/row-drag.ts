// Dragging download rows onto the sidebar's queues and categories, over plain pointer events. A press on a row
// becomes a drag once the pointer has travelled 15 px; a badge follows the pointer (a plain element under
// <body>, above everything); the target is the drop element that overlaps the badge most, measured as the
// overlap's area over the union's. Drop elements carry data-row-drop="queue:<id>" or "category:<name>".

export const dragThreshold = 15;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

// The overlap of two boxes as a share of their union, 0 when they do not touch.
export function overlapRatio(a: Box, b: Box): number {
  const width = Math.min(a.left + a.width, b.left + b.width) - Math.max(a.left, b.left);
  const height = Math.min(a.top + a.height, b.top + b.height) - Math.max(a.top, b.top);
  if (width <= 0 || height <= 0) return 0;
  const overlap = width * height;
  return overlap / (a.width * a.height + b.width * b.height - overlap);
}

// The target that overlaps the dragged box most; the first of equals wins; none when nothing overlaps.
export function pickDropTarget<T>(dragged: Box, targets: ReadonlyArray<{ target: T; box: Box }>): T | null {
  let best: T | null = null;
  let bestRatio = 0;
  for (const { target, box } of targets) {
    const ratio = overlapRatio(dragged, box);
    if (ratio > bestRatio) {
      best = target;
      bestRatio = ratio;
    }
  }
  return best;
}

export type RowDropTarget = { kind: 'queue'; key: string } | { kind: 'category'; key: string };

export function parseDropTarget(value: string | undefined): RowDropTarget | null {
  const match = /^(queue|category):(.+)$/s.exec(value ?? '');
  if (!match?.[1] || !match[2]) return null;
  return { kind: match[1] as RowDropTarget['kind'], key: match[2] };
}

export interface RowDragOptions {
  // the ids the drag carries, asked once it starts
  ids(): readonly string[];
  // the badge's text
  label(ids: readonly string[]): string;
  onDrop(ids: readonly string[], target: RowDropTarget): void;
  // marks the dragged row while the drag lasts
  source?: HTMLElement;
}

const badgeClass =
  'pointer-events-none fixed z-[300] rounded-md bg-primary-600 px-3 py-1.5 text-sm font-medium text-white shadow-lg';

// Follows one press from its pointerdown; does nothing more when the pointer comes up within the threshold.
export function trackRowDrag(
  down: { pointerId: number; clientX: number; clientY: number },
  options: RowDragOptions,
): void {
  let ids: readonly string[] = [];
  let badge: HTMLElement | null = null;
  let over: HTMLElement | null = null;

  const mark = (element: HTMLElement | null) => {
    if (over === element) return;
    over?.removeAttribute('data-drop-over');
    element?.setAttribute('data-drop-over', '');
    over = element;
  };
  const targetUnder = (box: Box): HTMLElement | null => {
    const elements = [...document.querySelectorAll<HTMLElement>('[data-row-drop]')];
    return pickDropTarget(
      box,
      elements.map((element) => ({ target: element, box: element.getBoundingClientRect() })),
    );
  };
  const moveBadge = (x: number, y: number) => {
    if (!badge) return;
    badge.style.left = `${x + 12}px`;
    badge.style.top = `${y + 12}px`;
    mark(targetUnder(badge.getBoundingClientRect()));
  };
  const finish = () => {
    window.removeEventListener('pointermove', onMove, true);
    window.removeEventListener('pointerup', onUp, true);
    window.removeEventListener('pointercancel', onCancel, true);
    window.removeEventListener('keydown', onKey, true);
    badge?.remove();
    options.source?.removeAttribute('data-dragging');
    mark(null);
  };
  const onMove = (event: PointerEvent) => {
    if (event.pointerId !== down.pointerId) return;
    if (!badge) {
      if (Math.hypot(event.clientX - down.clientX, event.clientY - down.clientY) < dragThreshold) return;
      ids = options.ids();
      badge = document.createElement('div');
      badge.className = badgeClass;
      badge.dataset.rowDragBadge = '';
      badge.textContent = options.label(ids);
      document.body.append(badge);
      options.source?.setAttribute('data-dragging', '');
      document.getSelection()?.removeAllRanges();
    }
    event.preventDefault();
    moveBadge(event.clientX, event.clientY);
  };
  const onUp = (event: PointerEvent) => {
    if (event.pointerId !== down.pointerId) return;
    const target = parseDropTarget(over?.dataset.rowDrop);
    const dragged = badge !== null;
    finish();
    if (!dragged) return;
    // The click that ends a drag is not a click on the row.
    window.addEventListener('click', swallowClick, true);
    setTimeout(() => window.removeEventListener('click', swallowClick, true), 0);
    if (target) options.onDrop(ids, target);
  };
  const swallowClick = (click: MouseEvent) => click.stopPropagation();
  const onCancel = (event: PointerEvent) => {
    if (event.pointerId === down.pointerId) finish();
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== 'Escape' || !badge) return;
    event.preventDefault();
    event.stopPropagation();
    finish();
  };
  window.addEventListener('pointermove', onMove, true);
  window.addEventListener('pointerup', onUp, true);
  window.addEventListener('pointercancel', onCancel, true);
  window.addEventListener('keydown', onKey, true);
}
