import { withoutBidiControls } from '@/lib/bidi-controls';

// Link texts as the batch import lists them.

// Each text trimmed; empty ones and every repeat of an earlier one dropped; the rest in order of first appearance.
export function dedupeLinks(texts: readonly string[]): string[] {
  const kept = new Set<string>();
  for (const text of texts) {
    const trimmed = text.trim();
    if (trimmed !== '') kept.add(trimmed);
  }
  return [...kept];
}

// The last segment of the link's path, percent-decoded and without bidirectional controls; "download" when that
// is empty. A link that does not parse, or a segment that does not decode, falls back to the text after the last "/".
export function fileNameFromUrl(link: string): string {
  let name: string;
  try {
    name = decodeURIComponent(new URL(link).pathname.split('/').pop() ?? '');
  } catch {
    name = link.slice(link.lastIndexOf('/') + 1);
  }
  return withoutBidiControls(name) || 'download';
}

// A link that names a folder or a web page (a query or fragment counts as part of the link).
export function isHtmlUrl(link: string): boolean {
  const lower = link.toLowerCase();
  return lower.endsWith('/') || lower.endsWith('.html') || lower.endsWith('.htm');
}
