import { useEffect, useRef, useState } from 'react';
import { takeBatchUrls, takeNewDownloadUrls } from '@/lib/link-intake';
import { useUiStore } from '@/stores/ui-store';

interface Taken {
  newDownload: string[];
  batch: string[];
}

// Shows the adding dialogs' open flags and, at every new intake, takes both link buffers and shows what each
// still held: the dialog an intake opens has taken its own links first. It also stands in for the application
// menu's About item.
export function IntakeReadout() {
  const newDownloadOpen = useUiStore((state) => state.showNewDownloadDialog);
  const batchOpen = useUiStore((state) => state.showBatchImportDialog);
  const nonce = useUiStore((state) => state.urlIntakeNonce);
  const handled = useRef(0);
  const [taken, setTaken] = useState<Taken>({ newDownload: [], batch: [] });
  useEffect(() => {
    if (nonce === handled.current) return;
    handled.current = nonce;
    setTaken({ newDownload: takeNewDownloadUrls(), batch: takeBatchUrls() });
  }, [nonce]);
  return (
    <dl data-testid="intake-readout" className="p-4 text-sm">
      <dt>New-download dialog</dt>
      <dd data-testid="new-download-open">{String(newDownloadOpen)}</dd>
      <dt>Batch-import dialog</dt>
      <dd data-testid="batch-open">{String(batchOpen)}</dd>
      <dt>Intakes</dt>
      <dd data-testid="intake-nonce">{nonce}</dd>
      <dt>New-download links</dt>
      <dd data-testid="new-download-links">{JSON.stringify(taken.newDownload)}</dd>
      <dt>Batch links</dt>
      <dd data-testid="batch-links">{JSON.stringify(taken.batch)}</dd>
      <dt>A text field</dt>
      <dd>
        <input data-testid="text-field" aria-label="A text field" />
      </dd>
      <dt>About</dt>
      <dd>
        <button type="button" data-testid="open-about" onClick={() => useUiStore.getState().setShowAboutDialog(true)}>
          Open About
        </button>
      </dd>
    </dl>
  );
}
