import type { KeyboardEvent } from 'react';
import { useDownloadsStore } from '@/stores/downloads-store';

function typingInto(target: EventTarget): boolean {
  return target instanceof HTMLElement && (target.isContentEditable || target.tagName === 'INPUT' || target.tagName === 'TEXTAREA');
}

// The list's keys over the shown ids. Returns the id whose removal Delete or Backspace asks for, if any; a handled
// key goes no further, so the window's own shortcuts never act on it twice (nor open the bulk removal).
export function handleListKey(event: KeyboardEvent, ids: readonly string[]): { removeId?: string } {
  if (ids.length === 0 || typingInto(event.target)) return {};
  const store = useDownloadsStore.getState();
  const focusedAt = store.focusedId === null ? -1 : ids.indexOf(store.focusedId);
  const focus = (position: number, extend: boolean) => {
    const id = ids[position];
    if (id === undefined) return;
    const moved = id !== store.focusedId;
    store.setFocusedId(id);
    if (extend && moved) store.toggleSelected(id, true, ids);
  };
  const last = ids.length - 1;
  let removeId: string | undefined;
  switch (event.key) {
    case 'ArrowDown':
      focus(focusedAt < 0 ? 0 : Math.min(focusedAt + 1, last), event.shiftKey);
      break;
    case 'ArrowUp':
      focus(focusedAt < 0 ? last : Math.max(focusedAt - 1, 0), event.shiftKey);
      break;
    case 'Home':
      focus(0, false);
      break;
    case 'End':
      focus(last, false);
      break;
    case ' ':
    case 'Space':
      if (store.focusedId !== null) store.toggleSelected(store.focusedId, event.shiftKey, ids);
      else if (ids[0] !== undefined) {
        store.setFocusedId(ids[0]);
        store.toggleSelected(ids[0], false, ids);
      }
      break;
    case 'Escape':
      store.clearSelection();
      break;
    case 'Delete':
    case 'Backspace':
      if (focusedAt < 0) return {};
      removeId = ids[focusedAt];
      break;
    default:
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'a') {
        store.setSelected(ids);
        break;
      }
      return {};
  }
  event.preventDefault();
  event.stopPropagation();
  return removeId === undefined ? {} : { removeId };
}
