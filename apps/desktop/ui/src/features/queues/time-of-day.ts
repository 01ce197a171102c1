// Times of day as the schedule holds them ("HH:MM", or "HH:MM:SS" as the back end writes them) and as the
// picker shows them: an hour of 1 to 12, minutes and a period.

export type Period = 'AM' | 'PM';

export interface TimeParts {
  hour: number;
  minute: number;
  period: Period;
}

export const timePresets = ['06:00', '09:00', '12:00', '18:00', '21:00', '23:00', '00:00', '03:00'] as const;

const minuteStep = 5;

function twelveHour(hour24: number): TimeParts['hour'] {
  const hour = hour24 % 12;
  return hour === 0 ? 12 : hour;
}

// The parts of a time text; without one, the current hour with minutes 0. Anything after a second colon is ignored.
export function timeParts(value: string | null, now: Date = new Date()): TimeParts {
  if (value === null) {
    const hour24 = now.getHours();
    return { hour: twelveHour(hour24), minute: 0, period: hour24 >= 12 ? 'PM' : 'AM' };
  }
  const [hours = '', minutes = ''] = value.split(':');
  const hour24 = Number.parseInt(hours, 10) || 0;
  return { hour: twelveHour(hour24), minute: Number.parseInt(minutes, 10) || 0, period: hour24 >= 12 ? 'PM' : 'AM' };
}

export const twoDigits = (value: number) => String(value).padStart(2, '0');

export function timeValue({ hour, minute, period }: TimeParts): string {
  const hour24 = (hour % 12) + (period === 'PM' ? 12 : 0);
  return `${twoDigits(hour24)}:${twoDigits(minute)}`;
}

// "6:05 PM"; a preset is labelled without ":00".
export function shownTime(value: string, withMinutes = true): string {
  const { hour, minute, period } = timeParts(value);
  return withMinutes || minute !== 0 ? `${hour}:${twoDigits(minute)} ${period}` : `${hour} ${period}`;
}

export function stepHour(hour: number, by: 1 | -1): number {
  return ((hour - 1 + by + 12) % 12) + 1;
}

// Steps of five minutes; passing the hour wraps without changing it (58 + 5 gives 0, 3 - 5 gives 55).
export function stepMinute(minute: number, by: 1 | -1): number {
  const next = minute + by * minuteStep;
  if (next >= 60) return 0;
  if (next < 0) return 60 - minuteStep;
  return next;
}

function readWhole(text: string, min: number, max: number): number {
  const read = Number.parseInt(text, 10);
  return Math.min(max, Math.max(min, Number.isNaN(read) ? 0 : read));
}

export const readHour = (text: string) => readWhole(text, 1, 12);
export const readMinute = (text: string) => readWhole(text, 0, 59);
export const otherPeriod = (period: Period): Period => (period === 'AM' ? 'PM' : 'AM');
