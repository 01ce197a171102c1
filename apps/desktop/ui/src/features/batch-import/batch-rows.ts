import { fileNameFromUrl, isHtmlUrl } from '@/lib/batch-links';
import type { ProbeResult } from '@/lib/contract/records';

// One link of the review list.
export interface BatchItem {
  url: string;
  // The probe's answer; null before it and when the probe call failed.
  info: ProbeResult | null;
  loading: boolean;
  error: string | null;
  checked: boolean;
}

// The rows and where the keyboard and Shift ranges stand. Positions count every row, hidden ones included.
export interface RowSelection {
  rows: readonly BatchItem[];
  cursor: number | null;
  anchor: number | null;
}

export function waitingRow(url: string): BatchItem {
  return { url, info: null, loading: true, error: null, checked: true };
}

export function isHtmlPage(row: BatchItem): boolean {
  const type = row.info?.content_type;
  if (type && type.toLowerCase().includes('text/html')) return true;
  return isHtmlUrl(row.url);
}

export function rowName(row: BatchItem): string {
  return row.info?.filename || fileNameFromUrl(row.url);
}

export function isHidden(row: BatchItem, hideHtml: boolean): boolean {
  return hideHtml && isHtmlPage(row);
}

// A row that selection can tick: without an error and not hidden.
export function isEligible(row: BatchItem, hideHtml: boolean): boolean {
  return row.error === null && !isHidden(row, hideHtml);
}

// The rows the Add button adds, in row order, and the sum of their sizes.
export function selectedRows(rows: readonly BatchItem[], hideHtml: boolean): BatchItem[] {
  return rows.filter((row) => row.checked && isEligible(row, hideHtml));
}

export function totalSize(rows: readonly BatchItem[]): number {
  return rows.reduce((sum, row) => sum + (row.info?.size ?? 0), 0);
}

function withChecks(rows: readonly BatchItem[], check: (row: BatchItem, position: number) => boolean): BatchItem[] {
  let changed = false;
  const next = rows.map((row, position) => {
    const checked = check(row, position);
    if (checked === row.checked) return row;
    changed = true;
    return { ...row, checked };
  });
  return changed ? next : (rows as BatchItem[]);
}

// Ticks (or unticks) every eligible row; the others keep their state.
export function checkEligible(rows: readonly BatchItem[], hideHtml: boolean, checked: boolean): BatchItem[] {
  return withChecks(rows, (row) => (isEligible(row, hideHtml) ? checked : row.checked));
}

// A click on row `position`: with Shift after an anchor, ticks the eligible rows between them (never unticks);
// otherwise the row becomes the anchor and, unless Shift is held or it is not eligible, its tick flips.
export function clickRow(selection: RowSelection, position: number, shift: boolean, hideHtml: boolean): RowSelection {
  const { rows, anchor } = selection;
  if (shift && anchor !== null) {
    const [from, to] = anchor <= position ? [anchor, position] : [position, anchor];
    const next = withChecks(rows, (row, at) =>
      at >= from && at <= to && isEligible(row, hideHtml) ? true : row.checked,
    );
    return { rows: next, cursor: position, anchor };
  }
  const row = rows[position];
  const flip = !shift && row !== undefined && isEligible(row, hideHtml);
  return {
    rows: flip ? withChecks(rows, (item, at) => (at === position ? !item.checked : item.checked)) : rows,
    cursor: position,
    anchor: position,
  };
}

// Space in the list: two or more ticked eligible rows are all unticked; otherwise the cursor row (or the first
// eligible row) becomes the anchor and its tick flips. The cursor stays.
export function pressSpace(selection: RowSelection, hideHtml: boolean): RowSelection {
  const { rows, cursor } = selection;
  const eligible = rows.map((row) => isEligible(row, hideHtml));
  const firstEligible = eligible.indexOf(true);
  if (firstEligible === -1) return selection;
  const ticked = rows.filter((row, at) => eligible[at] && row.checked).length;
  if (ticked >= 2) return { ...selection, rows: checkEligible(rows, hideHtml, false) };
  const target = cursor ?? firstEligible;
  const next = eligible[target] ? withChecks(rows, (row, at) => (at === target ? !row.checked : row.checked)) : rows;
  return { rows: next, cursor, anchor: target };
}

// Ctrl+A in the list: unticks every eligible row when all are ticked, else ticks them all.
export function toggleAllEligible(rows: readonly BatchItem[], hideHtml: boolean): BatchItem[] {
  const allTicked = rows.every((row) => !isEligible(row, hideHtml) || row.checked);
  return checkEligible(rows, hideHtml, !allTicked);
}

// Hiding HTML pages unticks the rows that are HTML pages at that moment.
export function uncheckHtmlPages(rows: readonly BatchItem[]): BatchItem[] {
  return withChecks(rows, (row) => (isHtmlPage(row) ? false : row.checked));
}

// The probe's answer for a link (its first element, none for an empty answer), on the first row with that link.
export function withProbeAnswer(
  rows: readonly BatchItem[],
  url: string,
  answer: ProbeResult | undefined,
): readonly BatchItem[] {
  const error = answer?.error ?? null;
  return replaceRow(rows, url, (row) => ({
    ...row,
    info: answer ?? null,
    loading: false,
    error,
    checked: error === null ? row.checked : false,
  }));
}

export function withProbeFailure(rows: readonly BatchItem[], url: string, message: string): readonly BatchItem[] {
  return replaceRow(rows, url, (row) => ({ ...row, info: null, loading: false, error: message, checked: false }));
}

function replaceRow(
  rows: readonly BatchItem[],
  url: string,
  change: (row: BatchItem) => BatchItem,
): readonly BatchItem[] {
  const position = rows.findIndex((row) => row.url === url);
  const row = rows[position];
  if (row === undefined) return rows;
  const next = rows.slice();
  next[position] = change(row);
  return next;
}
