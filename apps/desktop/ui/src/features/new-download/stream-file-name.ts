import { withoutBidiControls } from '@/lib/bidi-controls';
import { isStreamingLink } from '@/lib/stream-names';

// A probe of a streaming playlist answers the playlist's own name (master.m3u8, index, …), which says nothing of
// the video: the page's title names the file instead, or "video.ts" when there is none that fits. A title fits
// in 200 bytes of UTF-8, as the back end counts it: a file name holds at most 255 bytes on most file systems.
const playlistNames = new Set(['master', 'index', 'playlist']);
const unsafeInFileName = /[/\\:*?"<>|]/g;
const longestTitleBytes = 200;
const fallbackName = 'video.ts';
const utf8 = new TextEncoder();

export function isPlaylistName(name: string): boolean {
  const lower = name.toLowerCase();
  return lower.endsWith('.m3u8') || lower.endsWith('.mpd') || playlistNames.has(lower);
}

export function fileNameForProbe(name: string, pageTitle: string | null | undefined): string {
  if (!isPlaylistName(name)) return withoutBidiControls(name);
  if (!pageTitle) return fallbackName;
  const title = withoutBidiControls(pageTitle).replace(unsafeInFileName, '_').trim();
  const bytes = utf8.encode(title).length;
  return bytes >= 1 && bytes <= longestTitleBytes ? `${title}.ts` : fallbackName;
}

const playlistTypes = new Set([
  'application/vnd.apple.mpegurl',
  'application/x-mpegurl',
  'audio/mpegurl',
  'audio/x-mpegurl',
  'application/dash+xml',
]);

// A probe of a stream's playlist measures the playlist, a few hundred bytes, not the video: it gives no size.
export function probedStreamSize(
  link: string,
  media: boolean,
  result: { size: number | null; content_type: string | null },
): number | null {
  const type = (result.content_type?.split(';', 1)[0] ?? '').trim().toLowerCase();
  return media || isStreamingLink(link) || playlistTypes.has(type) ? null : result.size;
}
