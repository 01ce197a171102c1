import { describe, expect, it } from 'vitest';
import {
  checkEligible,
  clickRow,
  isHtmlPage,
  pressSpace,
  selectedRows,
  toggleAllEligible,
  totalSize,
  uncheckHtmlPages,
  type BatchItem,
  type RowSelection,
} from '@/features/batch-import/batch-rows';
import type { ProbeResult } from '@/lib/contract/records';

// Rows written as one letter each: f a probed file of 100 bytes, e a link whose probe failed, h a link ending
// in "/" (an HTML page by its address), p a link probed as text/html; ticks as 1 and 0 in the same order.
function rowsOf(kinds: string, ticks: string): BatchItem[] {
  return [...kinds].map((kind, at) => {
    const url = kind === 'h' ? `https://h.example/${at}/` : `https://h.example/${at}.bin`;
    const info: ProbeResult | null =
      kind === 'e'
        ? null
        : {
            url,
            final_url: null,
            filename: `${at}.bin`,
            size: 100,
            content_type: kind === 'p' ? 'Text/HTML; charset=utf-8' : null,
            resumable: true,
            error: null,
            requires_auth: false,
          };
    return { url, info, loading: false, error: kind === 'e' ? 'Invalid URL' : null, checked: ticks[at] === '1' };
  });
}
const ticksOf = (rows: readonly BatchItem[]) => rows.map((row) => (row.checked ? '1' : '0')).join('');

type Step = { click: number; shift?: boolean } | 'space';

describe('selecting review rows', () => {
  it.each<
    [
      string,
      string,
      string,
      { cursor?: number; anchor?: number; hide?: boolean },
      Step[],
      string,
      number | null,
      number | null,
    ]
  >([
    ['a click flips the row and anchors there', 'ffff', '1111', {}, [{ click: 2 }], '1101', 2, 2],
    [
      'Shift-click ticks the range from the anchor, skipping errors and hidden rows, never unticking',
      'ffehff',
      '0000',
      { hide: true },
      [{ click: 1 }, { click: 5, shift: true }],
      '010011',
      5,
      1,
    ],
    [
      'a Shift range runs backwards too and keeps the anchor',
      'fffff',
      '00000',
      {},
      [{ click: 4 }, { click: 1, shift: true }],
      '01111',
      1,
      4,
    ],
    [
      'Shift-click without an anchor only sets anchor and cursor',
      'fff',
      '000',
      {},
      [{ click: 1, shift: true }],
      '000',
      1,
      1,
    ],
    [
      'a click on a failed row moves cursor and anchor but ticks nothing',
      'fef',
      '101',
      {},
      [{ click: 1 }],
      '101',
      1,
      1,
    ],
    ['a shown HTML row is ticked like any other', 'fhf', '000', {}, [{ click: 1 }], '010', 1, 1],
    ['Space with two or more ticked rows unticks them all', 'fffe', '1110', { cursor: 0 }, ['space'], '0000', 0, null],
    [
      'Space with one ticked row flips the cursor row and anchors it; the cursor stays',
      'fff',
      '100',
      { cursor: 2 },
      ['space'],
      '101',
      2,
      2,
    ],
    ['Space without a cursor works on the first eligible row', 'eff', '000', {}, ['space'], '010', null, 1],
    [
      'Space on a cursor row that cannot be ticked anchors it only',
      'fef',
      '000',
      { cursor: 1 },
      ['space'],
      '000',
      1,
      1,
    ],
    ['Space with no eligible row does nothing', 'eh', '01', { cursor: 0, hide: true }, ['space'], '01', 0, null],
    [
      'hidden ticked rows do not count as ticked for Space',
      'fhf',
      '110',
      { cursor: 2, hide: true },
      ['space'],
      '111',
      2,
      2,
    ],
  ])('%s', (_case, kinds, ticks, start, steps, expectedTicks, expectedCursor, expectedAnchor) => {
    const hide = start.hide ?? false;
    let selection: RowSelection = {
      rows: rowsOf(kinds, ticks),
      cursor: start.cursor ?? null,
      anchor: start.anchor ?? null,
    };
    for (const step of steps)
      selection =
        step === 'space' ? pressSpace(selection, hide) : clickRow(selection, step.click, step.shift ?? false, hide);
    expect([ticksOf(selection.rows), selection.cursor, selection.anchor]).toEqual([
      expectedTicks,
      expectedCursor,
      expectedAnchor,
    ]);
  });

  it.each<[string, string, string, boolean, string]>([
    ['Ctrl+A with every eligible row ticked unticks them', 'ffeh', '1101', false, '0000'],
    ['Ctrl+A with one eligible row unticked ticks them all', 'ffeh', '0101', false, '1101'],
    ['Ctrl+A leaves hidden rows as they are', 'ffh', '111', true, '001'],
    ['Ctrl+A ticks no failed row', 'fe', '00', false, '10'],
  ])('%s', (_case, kinds, ticks, hide, expected) => {
    expect(ticksOf(toggleAllEligible(rowsOf(kinds, ticks), hide))).toBe(expected);
  });

  it('"Select all" and "Select none" change only eligible rows', () => {
    const rows = rowsOf('fehp', '0011');
    expect(ticksOf(checkEligible(rows, true, true))).toBe('1011');
    expect(ticksOf(checkEligible(rows, true, false))).toBe('0011');
    expect(ticksOf(checkEligible(rows, false, true))).toBe('1011');
  });
});

describe('HTML pages', () => {
  it('are known by a probed text/html type or, without one, by an address ending in "/", ".html" or ".htm"', () => {
    const page = (url: string, type: string | null = null): BatchItem => ({
      url,
      info:
        type === null
          ? null
          : {
              url,
              final_url: null,
              filename: 'x',
              size: null,
              content_type: type,
              resumable: false,
              error: null,
              requires_auth: false,
            },
      loading: false,
      error: null,
      checked: true,
    });
    expect(
      [
        page('https://h.example/'),
        page('https://h.example/A.HTML'),
        page('https://h.example/a.htm'),
        page('https://h.example/a.html?x=1'),
        page('https://h.example/a.bin', 'text/html'),
      ].map(isHtmlPage),
    ).toEqual([true, true, true, false, true]);
    expect(
      [
        page('https://h.example/a.iso', 'application/octet-stream'),
        page('https://h.example/page.html', 'application/pdf'),
      ].map(isHtmlPage),
    ).toEqual([false, true]);
  });

  it('are unticked when hiding starts, and neither counted nor added while hidden', () => {
    const rows = uncheckHtmlPages(rowsOf('fhpf', '1111'));
    expect(ticksOf(rows)).toBe('1001');
    const hiddenButTicked = rowsOf('fhf', '111');
    expect(selectedRows(hiddenButTicked, true).map((row) => row.url)).toEqual([
      'https://h.example/0.bin',
      'https://h.example/2.bin',
    ]);
    expect(totalSize(selectedRows(hiddenButTicked, true))).toBe(200);
    expect(selectedRows(rowsOf('fef', '111'), false)).toHaveLength(2);
  });
});
