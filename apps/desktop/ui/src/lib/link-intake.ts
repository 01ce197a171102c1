// The link-intake buffers: where links from the browser extension, deep links, pasting and dropping wait for the
// new-download and batch-import dialogs. Each slot is replaced by `set…` and emptied by `take…`.

export interface MediaIntake {
  protocol: 'hls' | 'dash';
  master_url: string;
  page_title: string | null;
  variant_index: number | null;
  referrer: string | null;
}

let newDownloadUrls: string[] = [];
let batchUrls: string[] = [];
let intakeCookies: string | null = null;
let mediaIntake: MediaIntake | null = null;

export function setNewDownloadUrls(urls: readonly string[]): void {
  newDownloadUrls = [...urls];
}
export function takeNewDownloadUrls(): string[] {
  const taken = newDownloadUrls;
  newDownloadUrls = [];
  return taken;
}
export function setBatchUrls(urls: readonly string[]): void {
  batchUrls = [...urls];
}
export function takeBatchUrls(): string[] {
  const taken = batchUrls;
  batchUrls = [];
  return taken;
}
export function setIntakeCookies(cookies: string | null): void {
  intakeCookies = cookies;
}
export function takeIntakeCookies(): string | null {
  const taken = intakeCookies;
  intakeCookies = null;
  return taken;
}
export function setMediaIntake(media: MediaIntake | null): void {
  mediaIntake = media;
}
export function takeMediaIntake(): MediaIntake | null {
  const taken = mediaIntake;
  mediaIntake = null;
  return taken;
}
