import type { Category } from '@/lib/categories/category';

// The category a file belongs to: the first one, in the given order, listing the text after the name's last "."
// (the whole name when it has none), lower-cased. A name ending in "." has no category.
export function categoryForFileName(fileName: string, categories: Iterable<Category>): Category | undefined {
  const extension = fileName.slice(fileName.lastIndexOf('.') + 1).toLowerCase();
  if (extension === '') return undefined;
  for (const item of categories) {
    if (item.extensions.includes(extension)) return item;
  }
  return undefined;
}

// Extensions as typed in the category dialog: comma-separated, each trimmed, lower-cased and without one
// leading "."; empty pieces are dropped, duplicates and order kept.
export function parseExtensions(text: string): string[] {
  return text
    .split(',')
    .map((piece) => piece.trim().toLowerCase().replace(/^\./, ''))
    .filter((piece) => piece !== '');
}
