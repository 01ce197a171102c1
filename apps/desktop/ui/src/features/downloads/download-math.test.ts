import { describe, expect, it } from 'vitest';
import type { Segment } from '@/lib/contract/records';
import { segmentShapes } from '@/lib/segment-geometry';
import { parseSpeedLimitKb, speedLimitText } from '@/features/downloads/speed-limit';

const openEnd = 2 ** 64 - 1;
const MB = 1024 * 1024;
const segment = (start: number, end: number, downloaded: number, complete = false): Segment => ({
  index: 0,
  start,
  end,
  downloaded,
  complete,
});

describe('segment geometry', () => {
  it.each<[string, Segment[], number | null, Array<{ left: number; width: number; percent: number; length: number }>]>([
    [
      'an open-ended segment with 5 MB fills half of the whole bar',
      [segment(0, openEnd, 5 * MB)],
      null,
      [{ left: 0, width: 100, percent: 50, length: 5 * MB }],
    ],
    [
      'an open-ended segment that holds nothing shows no fill',
      [segment(0, openEnd, 0)],
      null,
      [{ left: 0, width: 100, percent: 0, length: 0 }],
    ],
    [
      'segments of a known size sit one after the other in proportion',
      [segment(0, 299, 150), segment(300, 999, 700, true)],
      1000,
      [
        { left: 0, width: 30, percent: 50, length: 300 },
        { left: 30, width: 70, percent: 100, length: 700 },
      ],
    ],
    [
      'a complete download fills every cell whatever its bytes say',
      [segment(0, 499, 0, true), segment(500, 999, 500, true)],
      1000,
      [
        { left: 0, width: 50, percent: 100, length: 500 },
        { left: 50, width: 50, percent: 100, length: 500 },
      ],
    ],
    [
      'an unknown size gives equal widths and places by bytes',
      [segment(0, 99, 50), segment(100, 199, 0)],
      null,
      [
        { left: 0, width: 50, percent: 50, length: 100 },
        { left: 10000, width: 50, percent: 0, length: 100 },
      ],
    ],
    [
      'open-ended segments after a closed one take equal shares by position',
      [segment(0, 99, 100, true), segment(100, openEnd, 10)],
      null,
      [
        { left: 0, width: 50, percent: 100, length: 100 },
        { left: 50, width: 50, percent: 50, length: 10 },
      ],
    ],
  ])('%s', (_name, segments, size, expected) => {
    const shapes = segmentShapes(segments, size);
    expect(shapes.map(({ left, width, percent, length }) => ({ left, width, percent, length }))).toEqual(expected);
  });
});

describe('speed-limit parsing', () => {
  it.each<[string, number | null]>([
    ['12.7', 12],
    ['', 0],
    ['   ', 0],
    ['-5', null],
    ['abc', null],
    ['40abc', 40],
    [' 8 ', 8],
    ['0', 0],
  ])('%j gives %j KB/s', (text, expected) => {
    expect(parseSpeedLimitKb(text)).toBe(expected);
  });

  it.each<[number | null, string]>([
    [null, ''],
    [0, ''],
    [12 * 1024, '12'],
    [1500, '1'],
  ])('a stored limit of %j bytes per second shows %j', (bytes, text) => {
    expect(speedLimitText(bytes)).toBe(text);
  });
});
