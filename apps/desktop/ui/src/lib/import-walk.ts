// Reading an export file back. An imported file comes from elsewhere: its entries are only queued (never
// started), and an entry must name a text link and an absolute folder, so that a file cannot start transfers
// at once or write into a folder named relative to wherever the program runs.

export interface ImportEntry {
  url: string;
  destination: string;
  queue_id: string;
}

export type ImportPlan =
  | { kind: 'unreadable' } // not JSON
  | { kind: 'foreign' } // JSON without a version or a downloads list
  | { kind: 'entries'; entries: Array<ImportEntry | null> }; // null: an entry that fails as it stands

export function isAbsolutePath(path: string): boolean {
  return path.startsWith('/') || /^[A-Za-z]:[\\/]/.test(path) || path.startsWith('\\\\');
}

function entryOf(value: unknown, defaultQueueId: string): ImportEntry | null {
  if (typeof value !== 'object' || value === null) return null;
  const { url, destination, queue_id: queueId } = value as Record<string, unknown>;
  if (typeof url !== 'string' || url.trim() === '') return null;
  if (typeof destination !== 'string' || !isAbsolutePath(destination)) return null;
  return { url, destination, queue_id: typeof queueId === 'string' && queueId !== '' ? queueId : defaultQueueId };
}

export function planImport(text: string, defaultQueueId: string): ImportPlan {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { kind: 'unreadable' };
  }
  if (typeof parsed !== 'object' || parsed === null) return { kind: 'foreign' };
  const { version, downloads } = parsed as Record<string, unknown>;
  if (!version || !Array.isArray(downloads)) return { kind: 'foreign' };
  return { kind: 'entries', entries: downloads.map((entry) => entryOf(entry, defaultQueueId)) };
}

export interface ImportResult {
  added: number;
  failed: number;
}

// Adds the entries one after the other, in file order; an entry that fails does not stop the next.
export async function walkImport(
  entries: ReadonlyArray<ImportEntry | null>,
  add: (entry: ImportEntry) => Promise<unknown>,
  onFailure: (error: unknown) => void,
): Promise<ImportResult> {
  const result: ImportResult = { added: 0, failed: 0 };
  for (const entry of entries) {
    if (!entry) {
      result.failed += 1;
      continue;
    }
    try {
      await add(entry);
      result.added += 1;
    } catch (error) {
      result.failed += 1;
      onFailure(error);
    }
  }
  return result;
}
