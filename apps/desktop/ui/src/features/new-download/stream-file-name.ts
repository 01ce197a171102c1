import { withoutBidiControls } from '@/lib/bidi-controls';

// A probe of a streaming playlist answers the playlist's own name (master.m3u8, index, …), which says nothing of
// the video: the page's title names the file instead, or "video.ts" when there is none that fits.
const playlistNames = new Set(['master', 'index', 'playlist']);
const unsafeInFileName = /[/\\:*?"<>|]/g;
const longestTitle = 200;
const fallbackName = 'video.ts';

export function isPlaylistName(name: string): boolean {
  const lower = name.toLowerCase();
  return lower.endsWith('.m3u8') || lower.endsWith('.mpd') || playlistNames.has(lower);
}

export function fileNameForProbe(name: string, pageTitle: string | null | undefined): string {
  if (!isPlaylistName(name)) return withoutBidiControls(name);
  if (!pageTitle) return fallbackName;
  const title = withoutBidiControls(pageTitle).replace(unsafeInFileName, '_').trim();
  const length = [...title].length;
  return length >= 1 && length <= longestTitle ? `${title}.ts` : fallbackName;
}
