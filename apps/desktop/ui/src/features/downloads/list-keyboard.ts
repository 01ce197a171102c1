import type { KeyboardEvent } from 'react';
import { isTextEntry } from '@/lib/text-entry';
import { useDownloadsStore } from '@/stores/downloads-store';

// What inside a row takes keys of its own: buttons, boxes, menus and their items, fields, links.
const rowControl =
  'button, input, select, textarea, a[href], [contenteditable], [role="button"], [role="checkbox"], [role="switch"], [role="menuitem"], [role="combobox"], [role="slider"], [role="tab"]';

// A key pressed on a control inside a row belongs to that control (Space presses a button, ticks a box), except
// Delete and Backspace outside a field, which remove the row that holds the control. Returns undefined when the
// key is the list's own.
function keyOfRowControl(event: KeyboardEvent, ids: readonly string[]): { removeId?: string } | undefined {
  const target = event.target;
  if (!(target instanceof Element) || target === event.currentTarget) return undefined;
  const control = target.closest(rowControl);
  if (!control || !event.currentTarget.contains(control)) return undefined;
  if (isTextEntry(target) || (event.key !== 'Delete' && event.key !== 'Backspace')) return {};
  if (event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return {};
  const id = control.closest('[data-download-item]')?.getAttribute('data-download-item');
  if (!id || !ids.includes(id)) return {};
  event.preventDefault();
  event.stopPropagation();
  return { removeId: id };
}

// The list's keys over the shown ids. Returns the id whose removal Delete or Backspace asks for, if any; a handled
// key goes no further, so the window's own shortcuts never act on it twice (nor open the bulk removal).
export function handleListKey(event: KeyboardEvent, ids: readonly string[]): { removeId?: string } {
  if (ids.length === 0) return {};
  const ofControl = keyOfRowControl(event, ids);
  if (ofControl) return ofControl;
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
