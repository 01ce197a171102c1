import { describe, expect, it } from 'vitest';
import { dedupeLinks, fileNameFromUrl } from '@/lib/batch-links';
import { extractUrls } from '@/utils/extract-urls';

describe('the links found in pasted text', () => {
  it.each<[string, string, string[]]>([
    [
      'each distinct link once, in order of first appearance',
      'see https://a.example/1 and https://a.example/2\nhttps://a.example/1 again https://a.example/1',
      ['https://a.example/1', 'https://a.example/2'],
    ],
    [
      'a trailing comma stays part of the link',
      'get https://a.example/x.zip, then <https://a.example/y.zip>',
      ['https://a.example/x.zip,', 'https://a.example/y.zip'],
    ],
    ['no link, no rows', 'ftp://a.example/x and plain words', []],
  ])('%s', (_case, text, links) => {
    expect(dedupeLinks(extractUrls(text))).toEqual(links);
  });

  it('dedupeLinks trims, drops empty texts and keeps the first of repeats', () => {
    expect(dedupeLinks(['  https://a.example/1 ', '', '   ', 'https://a.example/2', 'https://a.example/1'])).toEqual([
      'https://a.example/1',
      'https://a.example/2',
    ]);
  });
});

describe('fileNameFromUrl', () => {
  it.each<[string, string]>([
    ['https://a.example/dir/My%20File.iso?x=1#top', 'My File.iso'],
    ['https://a.example/dir/', 'download'],
    ['https://a.example', 'download'],
    ['https://a.example/bad%E0%A4%A.bin', 'bad%E0%A4%A.bin'],
    ['not a link/with/name.txt', 'name.txt'],
    ['not a link/', 'download'],
    ['https://a.example/report%E2%80%AEgpj.exe', 'reportgpj.exe'],
    ['https://a.example/%E2%80%8E%E2%81%A6%E2%81%A9', 'download'],
    ['not a link/a\u202Db\u2066c\u200Fd\u2069.txt', 'abcd.txt'],
  ])('%s gives %s', (link, name) => {
    expect(fileNameFromUrl(link)).toBe(name);
  });
});
