import { useEffect, useRef } from 'react';
import { useDownloadsStore } from '@/stores/downloads-store';
import { selectVisibleDownloads } from '@/stores/downloads-selectors';
import { formatBytes, formatSpeed } from '@/utils/format';

const shownRows = 40;

// A plain list of the first rows, standing in for the download list in the bench: it reads the store the way the
// list does and marks the moment its first rows are painted.
export function BenchList() {
  const state = useDownloadsStore();
  const rows = selectVisibleDownloads(state).slice(0, shownRows);
  const marked = useRef(false);
  useEffect(() => {
    if (marked.current || rows.length === 0) return;
    marked.current = true;
    requestAnimationFrame(() => performance.mark('list-first-paint'));
  }, [rows.length]);
  return (
    <ol data-testid="bench-list" className="fixed inset-0 overflow-hidden text-xs">
      {rows.map((row) => (
        <li key={row.id} className="flex gap-4 px-2">
          <span className="w-64 truncate">{row.filename}</span>
          <span>{formatBytes(row.downloaded)}</span>
          <span>{formatSpeed(row.speed ?? 0)}</span>
          <span>{row.status}</span>
        </li>
      ))}
    </ol>
  );
}
