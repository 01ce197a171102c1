import { readStoredState, writeStoredState } from '@/lib/storage/stored-state';

export const lastFolderKey = 'corvantile-last-folder';

// The folder of the last download the user added through the new-download or the batch dialog. It is kept
// whatever the setting remember_last_path says, so that turning the setting on proposes the latest folder.
export function lastDownloadFolder(): string | null {
  const stored = readStoredState(lastFolderKey);
  return typeof stored === 'string' && stored !== '' ? stored : null;
}

export function rememberDownloadFolder(folder: string): void {
  if (folder !== '') writeStoredState(lastFolderKey, folder);
}
