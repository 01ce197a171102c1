import type { Schedule } from '@/lib/contract/records';

// The stored times of a schedule that is on, as they are: "09:00 - 17:30", or the one that is set.
export function scheduleLine(schedule: Schedule | null): string | null {
  if (!schedule?.enabled) return null;
  const times = [schedule.start_time, schedule.stop_time].filter((time): time is string => Boolean(time));
  return times.length === 0 ? null : times.join(' - ');
}
