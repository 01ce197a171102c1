import type { PostAction } from '@/lib/contract/post-action';
import type { Queue, Schedule } from '@/lib/contract/records';
import { isUnreadableNumber } from '@/utils/typed-number';

// The editor's fields and the options they become. Whatever the back end keeps for an option it is not sent
// (null) is written out instead: no icon is "", no limit is 0 and a schedule switched off still goes with its
// times and days, so every change the user makes reaches the back end.

export const queueColors = [
  '#49ab84',
  '#16a34a',
  '#dc2626',
  '#ea580c',
  '#db2777',
  '#0d9488',
  '#2563eb',
  '#737373',
  '#33785c',
  '#b91c1c',
  '#c2410c',
  '#0f766e',
  '#1d4ed8',
  '#404040',
  '#89c8af',
] as const;

export const queueIcons = [
  '📁',
  '📂',
  '📦',
  '🎵',
  '🎬',
  '📚',
  '🖼️',
  '📄',
  '💼',
  '🎮',
  '📱',
  '💻',
  '🔧',
  '📝',
  '🎨',
  '📷',
  '🎧',
  '📺',
  '🔒',
  '⭐',
] as const;

export const weekDays = ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'] as const;

export const finishingActions = ['none', 'notify', 'sleep', 'shutdown', 'hibernate', 'run_command'] as const;
export type FinishingAction = (typeof finishingActions)[number];

// 10 GiB/s, far above any link, keeps the bytes per second a safe whole number.
export const maxSpeedLimitKbps = 10_485_760;
export const minConcurrent = 1;
export const maxConcurrent = 16;

export interface QueueFields {
  name: string;
  color: string;
  icon: string | null;
  concurrent: number;
  // As typed; read by speedLimitKbps.
  speedLimit: string;
  // Bytes per second, kept when the typed limit is no number.
  storedSpeedLimit: number;
  scheduleOn: boolean;
  startTime: string | null;
  stopTime: string | null;
  days: string[];
  action: FinishingAction;
  command: string;
}

export interface HeldQueueOptions {
  name: string;
  color: string;
  icon: string;
  max_concurrent: number;
  speed_limit: number;
  schedule: Schedule;
  post_action: PostAction;
}

// A stored icon of "" is no icon.
export function queueIcon(queue: Pick<Queue, 'icon'>): string | null {
  return queue.icon || null;
}

// A whole number of KB/s as far as the text is one; empty, unreadable, 0 or negative is none.
export function speedLimitKbps(text: string): number | null {
  const read = Number.parseInt(text, 10);
  if (Number.isNaN(read) || read <= 0) return null;
  return Math.min(read, maxSpeedLimitKbps);
}

function randomColor(): string {
  return queueColors[Math.floor(Math.random() * queueColors.length)] ?? queueColors[0];
}

export function newQueueFields(): QueueFields {
  return {
    name: '',
    color: randomColor(),
    icon: null,
    concurrent: 4,
    speedLimit: '',
    storedSpeedLimit: 0,
    scheduleOn: false,
    startTime: null,
    stopTime: null,
    days: [...weekDays],
    action: 'none',
    command: '',
  };
}

export function queueFields(queue: Queue): QueueFields {
  const limit = queue.speed_limit ? Math.round(queue.speed_limit / 1024) : 0;
  const action = queue.post_action;
  return {
    name: queue.name,
    color: queue.color,
    icon: queueIcon(queue),
    concurrent: Math.min(maxConcurrent, Math.max(minConcurrent, queue.max_concurrent)),
    speedLimit: limit > 0 ? String(limit) : '',
    storedSpeedLimit: queue.speed_limit ?? 0,
    scheduleOn: queue.schedule?.enabled ?? false,
    startTime: queue.schedule?.start_time ?? null,
    stopTime: queue.schedule?.stop_time ?? null,
    days: queue.schedule ? [...queue.schedule.days] : [...weekDays],
    action: typeof action === 'string' ? action : 'run_command',
    command: typeof action === 'string' ? '' : action.run_command,
  };
}

// A day in the list leaves it; another is appended, so the list keeps the order of the clicks.
export function toggleDay(days: readonly string[], day: string): string[] {
  return days.includes(day) ? days.filter((known) => known !== day) : [...days, day];
}

export function queueOptions(fields: QueueFields): HeldQueueOptions {
  return {
    name: fields.name,
    color: fields.color,
    icon: fields.icon ?? '',
    max_concurrent: fields.concurrent,
    speed_limit: isUnreadableNumber(fields.speedLimit)
      ? fields.storedSpeedLimit
      : (speedLimitKbps(fields.speedLimit) ?? 0) * 1024,
    schedule: {
      enabled: fields.scheduleOn,
      start_time: fields.startTime,
      stop_time: fields.stopTime,
      days: [...fields.days],
    },
    post_action: fields.action === 'run_command' ? { run_command: fields.command } : fields.action,
  };
}
