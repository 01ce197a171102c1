import { describe, expect, it } from 'vitest';
import { categoryDisplayName, defaultCategories, type Category } from '@/lib/categories/category';
import { categoryForFileName, parseExtensions } from '@/lib/categories/file-category';

const mixtape: Category = {
  id: '7b1e2c3d-4f5a-4b6c-8d7e-9f0a1b2c3d4e',
  name: 'Mixtapes',
  icon: 'music-note',
  color: '#49ab84',
  extensions: ['mp3', 'cue'],
};

describe('categoryForFileName', () => {
  const categories = [...defaultCategories().values(), mixtape];
  it.each([
    ['song.MP3', 'Music'],
    ['backup.tar.gz', 'Archives'],
    ['mp3', 'Music'],
    ['live.cue', 'Mixtapes'],
    ['notes.', undefined],
    ['README', undefined],
    ['movie.mkv.part', undefined],
  ])('%s belongs to %s; an extension listed twice goes to the earlier category', (fileName, expected) => {
    expect(categoryForFileName(fileName, categories)?.name).toBe(expected);
  });
});

describe('parseExtensions', () => {
  it.each([
    ['.MP3, wav ,, .Ogg', ['mp3', 'wav', 'ogg']],
    ['..x', ['.x']],
    ['mp3, mp3', ['mp3', 'mp3']],
    [' , ', []],
  ])('%j gives %j', (text, expected) => {
    expect(parseExtensions(text)).toEqual(expected);
  });
});

describe('categoryDisplayName', () => {
  const translate = (key: string) => `«${key}»`;
  it.each([
    [{ id: '00000000-0000-0000-0000-000000000001', name: 'Music' }, '«defaultNames.music»'],
    [{ id: '00000000-0000-0000-0000-000000000001', name: 'Songs' }, 'Songs'],
    [{ id: mixtape.id, name: 'Music' }, 'Music'],
  ])('%j shows as %s', (item, expected) => {
    expect(categoryDisplayName(item, translate)).toBe(expected);
  });
});
