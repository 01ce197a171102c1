import { describe, expect, it, vi } from 'vitest';
import { defaultCategories, type Category } from '@/lib/categories/category';
import {
  categoriesKey,
  corruptCategoriesWarning,
  restoreCategories,
  useCategoriesStore,
} from '@/stores/categories-store';

const defaultIds = [...defaultCategories().keys()];
const games: Category = {
  id: 'AB1E2C3D-4F5A-4B6C-8D7E-9F0A1B2C3D4E',
  name: 'Games',
  icon: 'puzzle',
  color: '#49ab84',
  extensions: ['iso'],
};
const stored = (state: unknown, version = 0) => JSON.stringify({ state, version });

describe('loading the stored categories', () => {
  it.each([
    ['nothing stored', null, defaultIds, null, false],
    ['text that is not JSON', '{"state":', defaultIds, null, false],
    [
      'another version',
      stored({ categories: [[games.id, games]], selectedCategoryId: games.id }, 1),
      defaultIds,
      null,
      false,
    ],
    ['an empty list', stored({ categories: [], selectedCategoryId: 'any' }), defaultIds, 'any', false],
    [
      'a list of its own, ids in either case',
      stored({ categories: [[games.id, games]], selectedCategoryId: games.id }),
      [games.id],
      games.id,
      false,
    ],
    [
      'an id that is not 8-4-4-4-12',
      stored({
        categories: [
          [games.id, games],
          ['abc', { ...games, id: 'abc' }],
        ],
        selectedCategoryId: games.id,
      }),
      defaultIds,
      null,
      true,
    ],
    [
      'a pair whose category has no extensions',
      stored({ categories: [[games.id, { ...games, extensions: undefined }]], selectedCategoryId: null }),
      defaultIds,
      null,
      true,
    ],
  ])('%s gives the right list and selection', (_case, text, ids, selected, warned) => {
    if (text !== null) window.localStorage.setItem(categoriesKey, text);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const restored = restoreCategories();
    expect([...restored.categories.keys()]).toEqual(ids);
    expect(restored.selectedCategoryId).toBe(selected);
    expect(warn.mock.calls).toEqual(warned ? [[corruptCategoriesWarning]] : []);
  });
});

describe('the categories store', () => {
  const store = () => useCategoriesStore.getState();
  const written = () => JSON.parse(window.localStorage.getItem(categoriesKey) ?? 'null') as unknown;

  it('keeps insertion order, replaces in place, installs new maps and writes the stored form after each change', () => {
    store().resetToDefaults();
    const before = store().categories;
    store().addCategory(games);
    store().updateCategory(defaultIds[0] ?? '', { name: 'Songs', customPath: '~/Songs' });
    store().addCategory({ ...games, name: 'Play' });
    store().updateCategory('00000000-0000-0000-0000-0000000000ff', { name: 'ghost' });
    expect(before.size).toBe(6);
    expect([...store().categories.values()].map((item) => item.name)).toEqual([
      'Songs',
      'Videos',
      'Documents',
      'Images',
      'Archives',
      'Programs',
      'Play',
    ]);
    store().updateCategory(defaultIds[0] ?? '', { customPath: undefined });
    expect(written()).toEqual({
      state: { categories: [...store().categories].map(([id, item]) => [id, { ...item }]), selectedCategoryId: null },
      version: 0,
    });
    expect(JSON.stringify(written())).not.toContain('customPath');
  });

  it('forgets the selection when the selected category is removed, and the defaults come back on reset', () => {
    store().resetToDefaults();
    store().addCategory(games);
    store().setSelectedCategory(games.id);
    store().removeCategory(defaultIds[1] ?? '');
    expect(store().selectedCategoryId).toBe(games.id);
    store().removeCategory(games.id);
    expect(store().selectedCategoryId).toBeNull();
    expect(store().categories.size).toBe(5);
    store().setSelectedCategory(defaultIds[2] ?? '');
    store().resetToDefaults();
    expect([...store().categories.keys()]).toEqual(defaultIds);
    expect(store().selectedCategoryId).toBeNull();
  });
});
