import { host } from '@/lib/host/host';

// The file of a download, as the back end names it.
export function downloadFilePath(download: { destination: string; filename: string }): string {
  return `${download.destination}/${download.filename}`;
}

const inFlight = new Map<string, Promise<boolean>>();

// Asks the back end whether a download's file exists. While a check for the same download is under way its
// answer is shared, so rows scrolled through quickly cost the back end one call each at most.
export function checkDownloadFile(download: { id: string; destination: string; filename: string }): Promise<boolean> {
  const pending = inFlight.get(download.id);
  if (pending) return pending;
  const check = host()
    .invoke('file_exists', { path: downloadFilePath(download) })
    .finally(() => inFlight.delete(download.id));
  inFlight.set(download.id, check);
  return check;
}
