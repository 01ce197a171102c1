import { useEffect } from 'react';
import { intakePastedUrls } from '@/actions/intake-urls';
import { extractUrls } from '@/utils/extract-urls';

function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target.isContentEditable;
}

// Links pasted anywhere outside a text field open the adding dialogs.
export function usePasteIntake(): void {
  useEffect(() => {
    const onPaste = (event: ClipboardEvent) => {
      if (isTextField(event.target)) return;
      const urls = extractUrls(event.clipboardData?.getData('text/plain') ?? '');
      if (urls.length === 0) return;
      event.preventDefault();
      intakePastedUrls(urls);
    };
    window.addEventListener('paste', onPaste);
    return () => window.removeEventListener('paste', onPaste);
  }, []);
}
