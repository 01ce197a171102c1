import { useTranslation } from 'react-i18next';
import { directionOf, type Direction } from '@/i18n/languages';

export function useDirection(): Direction {
  const { i18n } = useTranslation();
  return directionOf(i18n.language);
}
