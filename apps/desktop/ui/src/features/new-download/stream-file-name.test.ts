import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { probedSizeText } from '@/features/new-download/size-line';
import { fileNameForProbe, probedStreamSize } from '@/features/new-download/stream-file-name';
import { contractFolder } from '@/testing/fixtures';

// The same table the back end's tests read: both sides give a stream the same name from its title.
const titleNames = JSON.parse(readFileSync(`${contractFolder}shared/stream-title-names.json`, 'utf8')) as {
  cases: { case: string; title: string; name: string }[];
};

describe('the name given to a probed playlist', () => {
  it.each<[string, string, string | null, string]>([
    ['an ordinary file keeps its name', 'talk.mp4', 'My talk', 'talk.mp4'],
    ['an HLS playlist without a page title', 'master.m3u8', null, 'video.ts'],
    ['a DASH manifest in capitals without a page title', 'Stream.MPD', '', 'video.ts'],
    ['a bare playlist name takes the page title', 'index', 'Lecture 4', 'Lecture 4.ts'],
    ['"master" and "playlist" count as well', 'PLAYLIST', 'Lecture 4', 'Lecture 4.ts'],
    ['a name only ending in "master" is a file', 'webmaster', 'Lecture 4', 'webmaster'],
    [
      'each of the nine characters a file name cannot hold becomes "_"',
      'master.m3u8',
      'a/b\\c:d*e?f"g<h>i|j',
      'a_b_c_d_e_f_g_h_i_j.ts',
    ],
    ['the title is trimmed after the replacement', 'master.m3u8', '  My: Video?  ', 'My_ Video_.ts'],
    ['a title of blanks gives the fallback', 'master.m3u8', '   ', 'video.ts'],
    ['a right-to-left override leaves the name', 'invoice\u202Efdp.exe', null, 'invoicefdp.exe'],
    ['direction controls leave the title', 'master.m3u8', '\u2067Talk\u200F\u061C\u202A', 'Talk.ts'],
  ])('%s', (_case, name, title, expected) => {
    expect(fileNameForProbe(name, title)).toBe(expected);
  });
});

describe('the name a playlist takes from its page title, as the back end gives it', () => {
  it.each(titleNames.cases.map((row) => [row.case, row.title, row.name]))('%s', (_case, title, name) => {
    expect(fileNameForProbe('master.m3u8', title)).toBe(name);
  });
});

describe('the probed size line', () => {
  it.each<[number, string]>([
    [1000, '1000 B'],
    [1024, '1.00 KB'],
    [1536, '1.50 KB'],
    [1_048_576, '1.00 MB'],
    [1_073_741_823, '1024.00 MB'],
    [1_073_741_824, '1.00 GB'],
    [5 * 1024 ** 4, '5120.00 GB'],
  ])('%i bytes show as %s', (bytes, text) => {
    expect(probedSizeText(bytes)).toBe(text);
  });
});

describe('the size a probe gives', () => {
  it.each<[string, string, boolean, string | null, number | null]>([
    ['a file keeps its size', 'https://a.example/talk.mp4', false, 'video/mp4', 231],
    ['an HLS playlist has none', 'https://a.example/live/multi.m3u8', false, 'text/plain', null],
    ['a playlist link with a query and capitals has none', 'https://a.example/Multi.M3U8?token=1', false, null, null],
    ['a path through a manifest has none', 'https://a.example/v.mpd/seg', false, null, null],
    [
      'a playlist served without its extension has none',
      'https://a.example/live',
      false,
      'application/vnd.apple.mpegURL; charset=utf-8',
      null,
    ],
    ['a DASH manifest by its type has none', 'https://a.example/m', false, 'application/dash+xml', null],
    ['a stream handed over by the browser has none', 'https://a.example/play', true, null, null],
    ['".m3u8" only in the query is a file', 'https://a.example/get?f=x.m3u8', false, null, 231],
  ])('%s', (_case, link, media, type, expected) => {
    expect(probedStreamSize(link, media, { size: 231, content_type: type })).toBe(expected);
  });
});
