// A stream (an HLS playlist or a DASH manifest) is fetched into "<name>.ts" and remuxed into "<name>.mp4" once
// complete; it stays a .ts file only when the remux cannot be done. Until it completes, the back end's record
// names the .ts it writes; the interface shows the MP4 it becomes, and a completed record its real name.

// Whether a link takes the back end's streaming road: the text before its first "?", lower-cased, ends with
// ".m3u8" or ".mpd" or holds one of them followed by "/" (the back end's own test, on the text as typed).
export function isStreamingLink(link: string): boolean {
  const text = (link.split('?', 1)[0] ?? '').toLowerCase();
  return ['.m3u8', '.mpd'].some((ending) => text.endsWith(ending) || text.includes(`${ending}/`));
}

// The name of the finished file for a stream's name: ".ts" at its end becomes ".mp4", as the remux names it.
export function finishedStreamName(name: string): string {
  return name.endsWith('.ts') ? `${name.slice(0, -'.ts'.length)}.mp4` : name;
}

// The name a download is shown under.
export function shownFileName(download: { url: string; filename: string; status: string }): string {
  return download.status !== 'completed' && isStreamingLink(download.url)
    ? finishedStreamName(download.filename)
    : download.filename;
}
