import { z } from '@/lib/zod';

// A named list of file extensions with an icon, a colour and an optional folder. Only the interface knows
// categories; the back end keeps a download's `category_id` and nothing more.
export const categoryIdPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export const category = z.object({
  id: z.string().regex(categoryIdPattern),
  name: z.string(),
  icon: z.string(),
  color: z.string(),
  extensions: z.array(z.string()),
  // Absent, never empty, when the category has no folder of its own; may begin with "~".
  customPath: z.string().optional(),
});
export type Category = z.infer<typeof category>;

// The colour of a category created by the user.
export const newCategoryColor = '#49ab84';

// The six categories of a first start, with the catalogue key each shows under while its name is unchanged.
const defaults = [
  ['00000000-0000-0000-0000-000000000001', 'Music', 'music', 'music', '#16a34a', 'mp3 wav flac aac m4a ogg wma'],
  ['00000000-0000-0000-0000-000000000002', 'Videos', 'videos', 'film', '#dc2626', 'mp4 mkv avi mov wmv flv webm'],
  [
    '00000000-0000-0000-0000-000000000003',
    'Documents',
    'documents',
    'file-text',
    '#2563eb',
    'pdf doc docx xls xlsx ppt pptx txt rtf',
  ],
  ['00000000-0000-0000-0000-000000000004', 'Images', 'images', 'image', '#db2777', 'jpg jpeg png gif bmp svg webp ico'],
  ['00000000-0000-0000-0000-000000000005', 'Archives', 'archives', 'archive', '#ea580c', 'zip rar 7z tar gz bz2 xz'],
  ['00000000-0000-0000-0000-000000000006', 'Programs', 'programs', 'box', '#0d9488', 'exe msi dmg pkg deb rpm app'],
] as const;

type DefaultNameKey = `defaultNames.${(typeof defaults)[number][2]}`;
const defaultNames = new Map<string, { name: string; key: DefaultNameKey }>(
  defaults.map(([id, name, key]) => [id, { name, key: `defaultNames.${key}` }]),
);

export function defaultCategories(): Map<string, Category> {
  return new Map(
    defaults.map(([id, name, , icon, color, extensions]) => [
      id,
      { id, name, icon, color, extensions: extensions.split(' ') },
    ]),
  );
}

// A default category keeps its translated name until the user renames it; every other shows its own name.
export function categoryDisplayName(
  item: Pick<Category, 'id' | 'name'>,
  translate: (key: DefaultNameKey) => string,
): string {
  const original = defaultNames.get(item.id);
  return original && original.name === item.name ? translate(original.key) : item.name;
}
