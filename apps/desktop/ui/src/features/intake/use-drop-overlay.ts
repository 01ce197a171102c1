import { useEffect, useState } from 'react';
import { urlsFromDataTransfer } from '@/lib/data-transfer-urls';
import { log } from '@/lib/log';
import { useUiStore } from '@/stores/ui-store';

const acceptedTypes = ['Files', 'text/uri-list', 'text/plain', 'text/html'];

function acceptable(event: DragEvent): boolean {
  const types = event.dataTransfer?.types ?? [];
  return acceptedTypes.some((type) => types.includes(type));
}

function warnNothingDropped(data: DataTransfer | null): void {
  log.warn('[Corvantile Downloader] drop produced no URLs', {
    types: [...(data?.types ?? [])],
    plain: data?.getData('text/plain').slice(0, 400) ?? '',
    uriList: data?.getData('text/uri-list').slice(0, 400) ?? '',
    html: data?.getData('text/html').slice(0, 800) ?? '',
  });
}

// Whether something from another program is being dragged over the window. Entries and leaves of nested
// elements are counted, so the overlay stays while the drag moves between them; a drag whose entry was missed
// still shows it, and Escape (heard before the page's own key handlers) hides it, so that a drag abandoned by the
// system cannot leave it standing. Row drags inside the window never show it.
export function useDropOverlay(onDrop: (urls: string[]) => void): boolean {
  const [shown, setShown] = useState(false);
  const rowDragging = useUiStore((state) => state.isDragging);

  useEffect(() => {
    if (rowDragging) return;
    let entries = 0;
    const hide = () => {
      entries = 0;
      setShown(false);
    };
    const onEnter = (event: DragEvent) => {
      if (!acceptable(event)) return;
      event.preventDefault();
      entries += 1;
      if (entries === 1) setShown(true);
    };
    const onOver = (event: DragEvent) => {
      if (!acceptable(event)) return;
      event.preventDefault();
      if (entries === 0) {
        entries = 1;
        setShown(true);
      }
    };
    const onLeave = (event: DragEvent) => {
      event.preventDefault();
      entries -= 1;
      if (entries <= 0) hide();
    };
    const onDropEvent = (event: DragEvent) => {
      event.preventDefault();
      hide();
      const urls = urlsFromDataTransfer(event.dataTransfer);
      if (urls.length === 0) warnNothingDropped(event.dataTransfer);
      onDrop(urls);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') hide();
    };
    window.addEventListener('dragenter', onEnter);
    window.addEventListener('dragover', onOver);
    window.addEventListener('dragleave', onLeave);
    window.addEventListener('drop', onDropEvent);
    window.addEventListener('keydown', onKey, true);
    return () => {
      setShown(false);
      window.removeEventListener('dragenter', onEnter);
      window.removeEventListener('dragover', onOver);
      window.removeEventListener('dragleave', onLeave);
      window.removeEventListener('drop', onDropEvent);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [rowDragging, onDrop]);

  return shown && !rowDragging;
}
