import { host } from '@/lib/host/host';

// Inside the desktop program on macOS the window's title bar is an overlay: the page draws the title itself.
export function isMacDesktop(): boolean {
  try {
    if (!host().inside) return false;
    const platform = navigator.platform || navigator.userAgent;
    return platform.toLowerCase().includes('mac');
  } catch {
    return false;
  }
}

export function MacTitleBar() {
  return (
    <div
      id="titlebar"
      data-window-drag-region
      className="fixed inset-x-0 top-0 z-50 flex h-7 select-none items-center justify-center bg-white text-xs font-bold tracking-wide print:hidden dark:bg-dark-950"
    >
      Corvantile Downloader
    </div>
  );
}
