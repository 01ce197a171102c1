import { describe, expect, it } from 'vitest';
import { categoryBadgeIcon, normalizeCategoryIcon } from '@/components/category-icons';

describe('category icons', () => {
  it.each([
    ['music', 'Music', 'music-note'],
    ['film', 'Videos', 'film'],
    ['file-text', 'Documents', 'document-text'],
    ['image', 'Images', 'photograph'],
    ['archive', 'Archives', 'archive'],
    ['box', 'Programs', 'cube'],
    ['', 'My Games', 'puzzle'],
    ['star', 'Metadata', 'star'],
    ['rocket', 'Things', 'folder'],
    ['00000000-0000-0000-0000-000000000009', 'Source CODE', 'code'],
  ])('the picker shows icon %j named %j as %s', (icon, name, expected) => {
    expect(normalizeCategoryIcon(icon, name)).toBe(expected);
  });

  it.each([
    ['music', 'Songs', 'music-note'],
    ['film', 'Videos', 'film'],
    ['file-text', 'Documents', 'document-text'],
    ['image', 'Images', 'photograph'],
    ['archive', 'Archives', 'archive'],
    ['box', 'Programs', 'cube'],
    ['star', 'Metadata', 'database'],
    ['GAMES', 'Anything', 'gamepad'],
    ['star', 'Holiday', 'folder'],
  ])('a row badge shows icon %j named %j as %s', (icon, name, expected) => {
    expect(categoryBadgeIcon(icon, name)).toBe(expected);
  });
});
