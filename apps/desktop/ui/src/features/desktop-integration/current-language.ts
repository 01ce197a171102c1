import type { TFunction } from 'i18next';
import { i18n } from '@/i18n/i18n';
import { directionOf, type Direction } from '@/i18n/languages';

// The translation function of the interface's language at the moment of the call: menus take their texts then.
export function currentT(): TFunction {
  return i18n.getFixedT(i18n.language);
}

// The direction the interface's language reads in, for the native menus to follow.
export function currentDirection(): Direction {
  return directionOf(i18n.language);
}
