import type { Segment } from '@/lib/contract/records';

// The back end writes the largest 64-bit value as a segment's end when the server gave no size; anything past
// half of the safe integers is that marker.
const openEndedAbove = Number.MAX_SAFE_INTEGER / 2;

export interface SegmentShape {
  openEnded: boolean;
  // bytes the segment spans (for an open-ended one: what it holds so far)
  length: number;
  // how full the segment is, 0 to 100
  percent: number;
  // place and width in the whole bar, in percent of it
  left: number;
  width: number;
}

export function isOpenEnded(segment: Pick<Segment, 'end'>): boolean {
  return segment.end > openEndedAbove;
}

// Where each segment sits in the download's bar and how far it has come. An open-ended segment, or any segment
// of a download of unknown size, takes an equal share of the bar.
export function segmentShapes(segments: readonly Segment[], size: number | null): SegmentShape[] {
  const count = segments.length;
  const total = size ?? 0;
  let offset = 0;
  return segments.map((segment, position) => {
    const openEnded = isOpenEnded(segment);
    const length = openEnded ? segment.downloaded : segment.end - segment.start + 1;
    let percent: number;
    if (segment.complete) percent = 100;
    else if (openEnded) percent = segment.downloaded > 0 ? 50 : 0;
    else percent = length > 0 ? (segment.downloaded / length) * 100 : 0;
    const share = 100 / count;
    const width = total > 0 && !openEnded ? (length / total) * 100 : share;
    const left = openEnded ? position * share : offset;
    if (!openEnded) offset += (length / (total > 0 ? total : 1)) * 100;
    return { openEnded, length, percent, left, width };
  });
}
