import { describe, expect, it } from 'vitest';
import { shownFileName } from '@/lib/stream-names';

describe('the name a download is shown under', () => {
  it.each([
    [
      'a stream waiting in its queue shows the MP4 it becomes',
      'https://m.example/master.m3u8',
      'queued',
      'video.ts',
      'video.mp4',
    ],
    ['so does one running, paused or failed', 'https://m.example/a.mpd?t=1', 'paused', 'Lecture 4.ts', 'Lecture 4.mp4'],
    [
      'a stream named after its MP4 already keeps it',
      'https://m.example/master.m3u8',
      'pending',
      'Talk.mp4',
      'Talk.mp4',
    ],
    [
      'a completed stream shows its file, a .ts when the remux failed',
      'https://m.example/x.m3u8',
      'completed',
      'video.ts',
      'video.ts',
    ],
    ['a plain download of a .ts file keeps its name', 'https://m.example/clip.ts', 'queued', 'clip.ts', 'clip.ts'],
  ])('%s', (_case, url, status, filename, shown) => {
    expect(shownFileName({ url, status, filename })).toBe(shown);
  });
});
