import type { TFunction } from 'i18next';
import { formatUnits } from '@/utils/format';

// The text of a queue's countdown chip, or undefined for no chip, in the interface's language.
export function formatTimeUntilStart(seconds: number | null | undefined, t: TFunction): string | undefined {
  if (seconds === null || seconds === undefined) return undefined;
  if (seconds < 60) return t('queues.startingSoon');
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  if (hours === 0) return formatUnits([minutes, 'minute']);
  if (hours < 24) return formatUnits([hours, 'hour'], [minutes, 'minute']);
  const days = Math.floor(hours / 24);
  return formatUnits([days, 'day'], [hours - 24 * days, 'hour']);
}
