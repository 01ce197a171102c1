import { describe, expect, it } from 'vitest';
import { extractUrls } from '@/utils/extract-urls';
import { formatBytes, formatDuration, formatSpeed } from '@/utils/format';

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [1048576, '1 MB'],
    [1024 ** 3 * 2.345, '2.35 GB'],
    [1024 ** 5, '1024 TB'],
  ])('%d bytes is %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it('takes another number of decimals and adds "/s" for speeds', () => {
    expect(formatBytes(1100, 0)).toBe('1 KB');
    expect(formatSpeed(1536)).toBe('1.5 KB/s');
  });
});

describe('formatDuration', () => {
  it.each([
    [0, '0s'],
    [45, '45s'],
    [125, '2m 5s'],
    [3600, '1h 0m'],
    [3725, '1h 2m'],
  ])('%d s is %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe('extractUrls', () => {
  it.each([
    ['see https://a.example/x.iso and http://b.example/y', ['https://a.example/x.iso', 'http://b.example/y']],
    ['HTTPS://A.example/Up and hTTp://b.example', ['HTTPS://A.example/Up', 'hTTp://b.example']],
    ['<a href="https://a.example/q?x=1">', ['https://a.example/q?x=1']],
    ['[https://a.example/1]{https://a.example/2}|https://a.example/3^', ['https://a.example/1', 'https://a.example/2', 'https://a.example/3']],
    ['ends here https://a.example/file.zip.', ['https://a.example/file.zip.']],
    ['twice https://a.example/1 https://b.example https://a.example/1', ['https://a.example/1', 'https://b.example']],
    ['ftp://a.example/x and www.example.com', []],
    ['tab\thttps://a.example/t\nhttps://b.example/n', ['https://a.example/t', 'https://b.example/n']],
  ])('finds the links of %j', (text, links) => {
    expect(extractUrls(text)).toEqual(links);
  });
});
