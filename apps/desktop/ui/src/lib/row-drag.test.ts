import { describe, expect, it } from 'vitest';
import { overlapRatio, parseDropTarget, pickDropTarget, type Box } from '@/lib/row-drag';

const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, width, height });

describe('drag collision', () => {
  const badge = box(100, 100, 40, 20);
  it.each<[string, Box, number]>([
    ['the same box', box(100, 100, 40, 20), 1],
    ['apart', box(200, 200, 40, 20), 0],
    ['touching edges only', box(140, 100, 40, 20), 0],
    ['half covered by an equal box', box(120, 100, 40, 20), 400 / (800 + 800 - 400)],
    ['inside a large box', box(0, 0, 400, 400), 800 / 160000],
  ])('%s', (_case, other, ratio) => {
    expect(overlapRatio(badge, other)).toBeCloseTo(ratio, 10);
  });

  it('picks the target with the largest overlap over union, not the largest overlap', () => {
    // The sidebar panel holds the whole badge, but the queue item fits it far more closely.
    const targets = [
      { target: 'panel', box: box(0, 0, 300, 800) },
      { target: 'queue', box: box(110, 95, 40, 30) },
      { target: 'far', box: box(500, 500, 10, 10) },
    ];
    expect(pickDropTarget(badge, targets)).toBe('queue');
  });

  it('picks nothing when nothing overlaps, and the first of equals', () => {
    expect(pickDropTarget(badge, [{ target: 'far', box: box(500, 500, 10, 10) }])).toBeNull();
    expect(
      pickDropTarget(badge, [
        { target: 'a', box: badge },
        { target: 'b', box: badge },
      ]),
    ).toBe('a');
  });

  it.each<[string | undefined, ReturnType<typeof parseDropTarget>]>([
    ['queue:00000000-0000-0000-0000-000000000000', { kind: 'queue', key: '00000000-0000-0000-0000-000000000000' }],
    ['category:Videos: 4K', { kind: 'category', key: 'Videos: 4K' }],
    ['category:', null],
    ['folder:x', null],
    [undefined, null],
  ])('the drop attribute %j reads as %j', (value, target) => {
    expect(parseDropTarget(value)).toEqual(target);
  });
});
