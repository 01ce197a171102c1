import type { PointerEvent } from 'react';
import { autoScrollStep, bandRows } from '@/features/downloads/list-geometry';
import { useDownloadsStore } from '@/stores/downloads-store';

const startDistance = 4;

// Elements a press on which is theirs, not the list's.
const notFreeSpace =
  '[data-download-item], button, a, input, textarea, [role="checkbox"], [role="menuitem"], [data-radix-popper-content-wrapper]';

export interface BandRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface RubberBandHost {
  scroller(): HTMLElement | null;
  // the shown ids, their rows' start offsets in content coordinates and the content's height
  ids(): readonly string[];
  starts(): readonly number[];
  contentHeight(): number;
  showRect(rect: BandRect | null): void;
}

interface Band {
  pointerId: number;
  base: readonly string[];
  start: { x: number; y: number };
  additive: boolean;
  moved: boolean;
  // The pointer as the window last saw it.
  client: { x: number; y: number };
  // The band's moving corner in content coordinates: it follows the pointer's moves and the list's scrolling
  // only, so rows that slide under a held pointer (a bar appearing above the list) are not swept.
  end: { x: number; y: number };
  frame: number | null;
}

// Rubber-band selection over the list's free space, with edge auto-scroll. The rows it takes come from their
// offsets alone, never from row elements, so rows outside the rendered window count too.
export function createRubberBand(host: RubberBandHost) {
  let band: Band | null = null;

  const toContent = (clientX: number, clientY: number) => {
    const element = host.scroller();
    if (!element) return { x: clientX, y: clientY };
    const box = element.getBoundingClientRect();
    return { x: clientX - box.left + element.scrollLeft, y: clientY - box.top + element.scrollTop };
  };

  const follow = (current: Band) => {
    const point = current.end;
    if (
      !current.moved &&
      Math.abs(point.x - current.start.x) < startDistance &&
      Math.abs(point.y - current.start.y) < startDistance
    )
      return;
    current.moved = true;
    host.showRect({
      left: Math.min(point.x, current.start.x),
      top: Math.min(point.y, current.start.y),
      width: Math.abs(point.x - current.start.x),
      height: Math.abs(point.y - current.start.y),
    });
    const ids = host.ids();
    const range = bandRows(host.starts(), host.contentHeight(), current.start.y, point.y);
    const selection = new Set(current.base);
    if (range) for (const id of ids.slice(range[0], range[1] + 1)) selection.add(id);
    useDownloadsStore.getState().setSelected([...selection]);
  };

  const autoScroll = () => {
    const current = band;
    const element = host.scroller();
    if (!current || !element) return;
    const box = element.getBoundingClientRect();
    const step = autoScrollStep(current.client.y, box.top, box.bottom);
    if (step !== 0) {
      const before = element.scrollTop;
      element.scrollTop = Math.min(Math.max(0, before + step), element.scrollHeight - element.clientHeight);
      if (element.scrollTop !== before) {
        current.end = { x: current.end.x, y: current.end.y + element.scrollTop - before };
        follow(current);
      }
    }
    current.frame = requestAnimationFrame(autoScroll);
  };

  const end = (event: PointerEvent, clears: boolean) => {
    const current = band;
    if (!current || current.pointerId !== event.pointerId) return;
    if (current.frame !== null) cancelAnimationFrame(current.frame);
    band = null;
    host.showRect(null);
    try {
      host.scroller()?.releasePointerCapture(event.pointerId);
    } catch {
      // the pointer may be gone already
    }
    if (clears && !current.moved && !current.additive) useDownloadsStore.getState().clearSelection();
  };

  return {
    stop() {
      if (band?.frame != null) cancelAnimationFrame(band.frame);
      band = null;
    },
    onPointerDown(event: PointerEvent<HTMLElement>) {
      if (event.button !== 0 || !(event.target instanceof Element) || event.target.closest(notFreeSpace)) return;
      const additive = event.shiftKey;
      const start = toContent(event.clientX, event.clientY);
      band = {
        pointerId: event.pointerId,
        base: additive ? [...useDownloadsStore.getState().selectedIds] : [],
        start,
        additive,
        moved: false,
        client: { x: event.clientX, y: event.clientY },
        end: start,
        frame: null,
      };
      try {
        event.currentTarget.setPointerCapture(event.pointerId);
      } catch {
        // capturing is a convenience: the band works without it
      }
      band.frame = requestAnimationFrame(autoScroll);
    },
    onPointerMove(event: PointerEvent<HTMLElement>) {
      if (!band || band.pointerId !== event.pointerId) return;
      band.end = { x: band.end.x + event.clientX - band.client.x, y: band.end.y + event.clientY - band.client.y };
      band.client = { x: event.clientX, y: event.clientY };
      follow(band);
      if (band.moved) event.preventDefault();
    },
    onPointerUp: (event: PointerEvent<HTMLElement>) => end(event, true),
    onPointerCancel: (event: PointerEvent<HTMLElement>) => end(event, false),
  };
}
