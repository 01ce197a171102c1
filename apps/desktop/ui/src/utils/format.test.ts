import { afterEach, describe, expect, it } from 'vitest';
import { i18n } from '@/i18n/i18n';
import { extractUrls } from '@/utils/extract-urls';
import { formatBytes, formatDateTime, formatDuration, formatSpeed, kilobyteRateUnit } from '@/utils/format';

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

  it.each([
    [1100, { decimals: 0 }, '1 KB'],
    [1000, { decimals: [0, 2], fixed: true }, '1000 B'],
    [1536, { decimals: [0, 2], fixed: true }, '1.50 KB'],
    [1_073_741_823, { decimals: [0, 2], fixed: true }, '1024.00 MB'],
    [1024 ** 3, { decimals: [0, 1, 2], fixed: true }, '1.00 GB'],
  ] as const)('%d bytes with %j is %s', (bytes, figures, text) => {
    expect(formatBytes(bytes, figures)).toBe(text);
  });

  it('adds "/s" for speeds', () => {
    expect(formatSpeed(1536)).toBe('1.5 KB/s');
    expect(kilobyteRateUnit()).toBe('KB/s');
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

describe('in the chosen language', () => {
  afterEach(() => i18n.changeLanguage('en'));
  // No-break spaces as spaces, direction marks left out, to compare with the texts below.
  const plain = (text: string) => text.replaceAll(/[\u00a0\u202f]/g, ' ').replaceAll(/[\u200f\u061c]/g, '');

  // Units as the language's catalogue writes them, in the language's number format.
  it.each([
    ['fr', ['512 o', '1,5 Ko', '2,25 Go'], '1,5 Ko/s', 'Ko/s', '2min 5s', '15 déc. 2026, 05:13:06'],
    ['ar', ['512 بايت', '1.5 ك.ب', '2.25 ج.ب'], '1.5 ك.ب/ث', 'ك.ب/ث', '2 د 5 ث', '15/12/2026، 5:13:06 ص'],
    ['en', ['512 B', '1.5 KB', '2.25 GB'], '1.5 KB/s', 'KB/s', '2m 5s', 'Dec 15, 2026, 5:13:06 AM'],
  ])(
    '%s writes sizes, speeds, durations and dates its own way',
    async (language, sizes, speed, unit, duration, date) => {
      await i18n.changeLanguage(language);
      expect([512, 1536, 2.25 * 1024 ** 3].map((bytes) => formatBytes(bytes))).toEqual(sizes);
      expect(formatSpeed(1536)).toBe(speed);
      expect(kilobyteRateUnit()).toBe(unit);
      expect(plain(formatDuration(125))).toBe(duration);
      // The moment in the machine's zone, as the details show it.
      expect(plain(formatDateTime(new Date(2026, 11, 15, 5, 13, 6)))).toBe(date);
    },
  );
});

describe('extractUrls', () => {
  it.each([
    ['see https://a.example/x.iso and http://b.example/y', ['https://a.example/x.iso', 'http://b.example/y']],
    ['HTTPS://A.example/Up and hTTp://b.example', ['HTTPS://A.example/Up', 'hTTp://b.example']],
    ['<a href="https://a.example/q?x=1">', ['https://a.example/q?x=1']],
    [
      '[https://a.example/1]{https://a.example/2}|https://a.example/3^',
      ['https://a.example/1', 'https://a.example/2', 'https://a.example/3'],
    ],
    ['ends here https://a.example/file.zip.', ['https://a.example/file.zip.']],
    ['twice https://a.example/1 https://b.example https://a.example/1', ['https://a.example/1', 'https://b.example']],
    ['ftp://a.example/x and www.example.com', []],
    ['tab\thttps://a.example/t\nhttps://b.example/n', ['https://a.example/t', 'https://b.example/n']],
  ])('finds the links of %j', (text, links) => {
    expect(extractUrls(text)).toEqual(links);
  });
});
