import { describe, expect, it } from 'vitest';
import {
  clampSettingNumbers,
  clampToRange,
  consoleLimitRange,
  numberRanges,
  readWholeNumber,
  speedLimitFromText,
  speedLimitKbps,
  type NumberRange,
} from '@/features/settings/settings-numbers';
import { defaultSettings } from '@/stores/settings-store';

const {
  max_concurrent_downloads: downloads,
  default_segments: segments,
  max_retries: retries,
  retry_delay_seconds: delay,
  browser_integration_port: port,
} = numberRanges;

describe('a number field', () => {
  // [field, typed text, read while typing, kept on leaving the field]
  it.each<[string, NumberRange, string, number, number]>([
    ['downloads at once', downloads, '0', 1, 1],
    ['downloads at once', downloads, '', 1, 1],
    ['downloads at once', downloads, '50', 50, 10],
    ['segments', segments, '0', 1, 1],
    ['segments', segments, '100', 100, 16],
    ['segments', segments, '7.9', 7, 7],
    ['retries', retries, '0', 0, 0],
    ['retries', retries, '-3', -3, 0],
    ['retries', retries, 'many', 0, 0],
    ['retry delay', delay, '0', 30, 30],
    ['retry delay', delay, '', 30, 30],
    ['retry delay', delay, '301', 301, 300],
    ['port', port, '0', 7899, 7899],
    ['port', port, '2', 2, 1024],
    ['port', port, '2048', 2048, 2048],
    ['port', port, '70000', 70000, 65535],
    ['port', port, ' 8080 ', 8080, 8080],
    ['console limit', consoleLimitRange, '0', 100, 100],
    ['console limit', consoleLimitRange, '5', 5, 10],
    ['console limit', consoleLimitRange, '5000', 5000, 1000],
  ])('%s: "%s" reads %i and leaves the field as %i', (_name, range, text, read, kept) => {
    expect(readWholeNumber(text, range)).toBe(read);
    expect(clampToRange(readWholeNumber(text, range), range)).toBe(kept);
  });

  it('puts every number of the settings into its range and leaves the rest alone', () => {
    const typed = {
      ...defaultSettings,
      max_concurrent_downloads: 0,
      default_segments: 99,
      max_retries: -1,
      retry_delay_seconds: 0,
      browser_integration_port: 2,
    };
    expect(clampSettingNumbers(typed)).toEqual({
      ...defaultSettings,
      max_concurrent_downloads: 1,
      default_segments: 16,
      max_retries: 0,
      retry_delay_seconds: 30,
      browser_integration_port: 1024,
    });
  });
});

describe('the global speed limit', () => {
  it.each<[number | null, number]>([
    [null, 0],
    [1600, 2],
    [1500, 1],
    [524288, 512],
  ])('%s bytes per second shows %i KB/s', (stored, shown) => expect(speedLimitKbps(stored)).toBe(shown));

  it.each<[string, number | null]>([
    ['512', 524288],
    ['1', 1024],
    ['0', null],
    ['', null],
    ['-5', null],
    ['fast', null],
  ])('"%s" KB/s stores %s bytes per second', (typed, stored) => expect(speedLimitFromText(typed)).toBe(stored));
});
