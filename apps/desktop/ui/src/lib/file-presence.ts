import { host } from '@/lib/host/host';

// The file of a download, as the back end names it.
export function downloadFilePath(download: { destination: string; filename: string }): string {
  return `${download.destination}/${download.filename}`;
}

const inFlight = new Map<string, Promise<boolean>>();

// Asks the back end whether a download's file exists. While a check of the same file is under way its answer is
// shared, so rows scrolled through quickly cost the back end one call each at most; a file renamed meanwhile is
// asked about anew.
export function checkDownloadFile(download: { id: string; destination: string; filename: string }): Promise<boolean> {
  const path = downloadFilePath(download);
  const key = `${download.id}\n${path}`;
  const pending = inFlight.get(key);
  if (pending) return pending;
  const check = host()
    .invoke('file_exists', { path })
    .finally(() => inFlight.delete(key));
  inFlight.set(key, check);
  return check;
}
