import type { IconName } from '@/components/ui/icon-table';

// The icons a category can be given in the category dialog, in the picker's order.
export const pickerIcons = [
  'folder',
  'download',
  'cloud-download',
  'inbox',
  'archive',
  'collection',
  'music-note',
  'microphone',
  'film',
  'video-camera',
  'photograph',
  'camera',
  'document-text',
  'document',
  'book-open',
  'newspaper',
  'academic-cap',
  'paper-clip',
  'cube',
  'desktop-computer',
  'device-mobile',
  'code',
  'terminal',
  'chip',
  'database',
  'server',
  'table',
  'chart-bar',
  'presentation-chart-bar',
  'variable',
  'puzzle',
  'ticket',
  'gift',
  'shopping-bag',
  'briefcase',
  'truck',
  'globe-alt',
  'map',
  'translate',
  'mail',
  'chat',
  'calendar',
  'key',
  'lock-closed',
  'color-swatch',
  'sparkles',
  'star',
  'heart',
] as const satisfies readonly IconName[];
export type PickerIcon = (typeof pickerIcons)[number];

// Older or foreign icon names are recognised by a word they hold, in the icon or in the category's name.
const iconWords: ReadonlyArray<readonly [string, PickerIcon]> = [
  ['music', 'music-note'],
  ['video', 'film'],
  ['film', 'film'],
  ['doc', 'document-text'],
  ['file-text', 'document-text'],
  ['image', 'photograph'],
  ['archive', 'archive'],
  ['program', 'cube'],
  ['box', 'cube'],
  ['code', 'code'],
  ['data', 'database'],
  ['game', 'puzzle'],
];

function isPickerIcon(icon: string): icon is PickerIcon {
  return (pickerIcons as readonly string[]).includes(icon);
}

// The picker icon a category is drawn with. Callers pass the category's id when its icon is empty.
export function normalizeCategoryIcon(icon: string, name = ''): PickerIcon {
  if (isPickerIcon(icon)) return icon;
  const texts = [icon.toLowerCase(), name.toLowerCase()];
  return iconWords.find(([word]) => texts.some((text) => text.includes(word)))?.[1] ?? 'folder';
}

const badgeIcons: ReadonlyArray<readonly [string, IconName]> = [
  ['music', 'music-note'],
  ['videos', 'film'],
  ['documents', 'document-text'],
  ['images', 'photograph'],
  ['archives', 'archive'],
  ['programs', 'cube'],
  ['code', 'code'],
  ['data', 'database'],
  ['games', 'gamepad'],
];

// The icon of a category's badge in a download row: by the icon when it is one of the keys, else by the first
// key the name holds, else a folder.
export function categoryBadgeIcon(icon: string, name: string): IconName {
  const byIcon = badgeIcons.find(([key]) => key === icon.toLowerCase());
  const lowerName = name.toLowerCase();
  return (byIcon ?? badgeIcons.find(([key]) => lowerName.includes(key)))?.[1] ?? 'folder';
}
