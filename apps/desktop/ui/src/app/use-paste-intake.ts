import { useEffect } from 'react';
import { intakePastedUrls } from '@/actions/intake-urls';
import { isTextEntry } from '@/lib/text-entry';
import { urlsFromDataTransfer } from '@/lib/data-transfer-urls';

// Links pasted anywhere outside a text field open the adding dialogs.
export function usePasteIntake(): void {
  useEffect(() => {
    const onPaste = (event: ClipboardEvent) => {
      if (isTextEntry(event.target)) return;
      const urls = urlsFromDataTransfer(event.clipboardData);
      if (urls.length === 0) return;
      event.preventDefault();
      intakePastedUrls(urls);
    };
    window.addEventListener('paste', onPaste);
    return () => window.removeEventListener('paste', onPaste);
  }, []);
}
