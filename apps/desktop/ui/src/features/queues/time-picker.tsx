import { useState, type KeyboardEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { Icon } from '@/components/ui/icon';
import { Popover, PopoverContent, PopoverTrigger } from '@/components/ui/popover';
import {
  otherPeriod,
  readHour,
  readMinute,
  shownTime,
  stepHour,
  stepMinute,
  timeParts,
  timePresets,
  timeValue,
  twoDigits,
  type TimeParts,
} from '@/features/queues/time-of-day';
import { cn } from '@/utils/class-names';

export interface TimePickerProps {
  // "HH:MM", or "HH:MM:SS" kept from a queue until the user sets a time.
  value: string | null;
  onChange(value: string | null): void;
  placeholder: string;
  labelId?: string;
}

const box =
  'h-9 w-11 rounded-md border border-dark-200 bg-white text-center text-sm text-dark-800 tabular-nums focus-visible:border-primary-300 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary-300 dark:border-dark-700 dark:bg-dark-750 dark:text-dark-100';
const stepButton =
  'flex h-6 w-11 items-center justify-center rounded text-dark-500 hover:bg-dark-100 dark:text-dark-400 dark:hover:bg-dark-750';

function StepColumn(props: { label: string; up(): void; down(): void; children: ReactNode }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col items-center gap-1">
      <button
        type="button"
        tabIndex={-1}
        aria-label={t('queueDialog.timePicker.increase', { part: props.label })}
        className={stepButton}
        onClick={props.up}
      >
        <Icon name="chevron-up" className="size-4" />
      </button>
      {props.children}
      <button
        type="button"
        tabIndex={-1}
        aria-label={t('queueDialog.timePicker.decrease', { part: props.label })}
        className={stepButton}
        onClick={props.down}
      >
        <Icon name="chevron-down" className="size-4" />
      </button>
    </div>
  );
}

// A time-of-day field: the popover edits an hour, minutes and a period, and only "Set Time" writes them back.
export function TimePicker({ value, onChange, placeholder, labelId }: TimePickerProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [parts, setParts] = useState<TimeParts>(() => timeParts(value));
  const [partsOf, setPartsOf] = useState(value);
  if (partsOf !== value) {
    setPartsOf(value);
    setParts(timeParts(value));
  }
  const change = (next: Partial<TimeParts>) => setParts((current) => ({ ...current, ...next }));

  const openChange = (next: boolean) => {
    if (next) setParts(timeParts(value));
    setOpen(next);
  };
  const finish = (next: string | null) => {
    onChange(next);
    setOpen(false);
  };
  const arrows = (event: KeyboardEvent, step: (by: 1 | -1) => void) => {
    if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
    event.preventDefault();
    step(event.key === 'ArrowUp' ? 1 : -1);
  };
  const stepHours = (by: 1 | -1) => setParts((current) => ({ ...current, hour: stepHour(current.hour, by) }));
  const stepMinutes = (by: 1 | -1) => setParts((current) => ({ ...current, minute: stepMinute(current.minute, by) }));
  const switchPeriod = () => setParts((current) => ({ ...current, period: otherPeriod(current.period) }));

  const hoursLabel = t('queueDialog.timePicker.hours');
  const minutesLabel = t('queueDialog.timePicker.minutes');
  const periodLabel = t('queueDialog.timePicker.period');
  return (
    <Popover open={open} onOpenChange={openChange}>
      <PopoverTrigger asChild>
        <Button
          type="button"
          variant="ghost"
          aria-labelledby={labelId}
          className="w-full min-w-0 justify-start border border-dark-200 bg-white font-normal dark:border-dark-700 dark:bg-dark-750"
        >
          <Icon name="clock" className="size-4 shrink-0" />
          {value === null ? (
            <span className="truncate text-dark-400">{placeholder}</span>
          ) : (
            <span dir="ltr" data-testid="shown-time">
              {shownTime(value)}
            </span>
          )}
        </Button>
      </PopoverTrigger>
      <PopoverContent align="start" className="flex w-auto flex-col gap-3">
        <div dir="ltr" className="flex items-center justify-center gap-1">
          <StepColumn label={hoursLabel} up={() => stepHours(1)} down={() => stepHours(-1)}>
            <input
              className={box}
              inputMode="numeric"
              aria-label={hoursLabel}
              value={twoDigits(parts.hour)}
              onChange={(event) => change({ hour: readHour(event.target.value) })}
              onKeyDown={(event) => arrows(event, stepHours)}
            />
          </StepColumn>
          <span className="text-lg font-medium">:</span>
          <StepColumn label={minutesLabel} up={() => stepMinutes(1)} down={() => stepMinutes(-1)}>
            <input
              className={box}
              inputMode="numeric"
              aria-label={minutesLabel}
              value={twoDigits(parts.minute)}
              onChange={(event) => change({ minute: readMinute(event.target.value) })}
              onKeyDown={(event) => arrows(event, stepMinutes)}
            />
          </StepColumn>
          <div className="ms-2">
            <StepColumn label={periodLabel} up={switchPeriod} down={switchPeriod}>
              <button type="button" aria-label={periodLabel} className={cn(box, 'font-medium')} onClick={switchPeriod}>
                {parts.period}
              </button>
            </StepColumn>
          </div>
        </div>
        <div className="grid grid-cols-4 gap-1">
          {timePresets.map((preset) => (
            <Button
              key={preset}
              type="button"
              variant="ghost"
              size="sm"
              dir="ltr"
              className="h-7 border border-dark-200 dark:border-dark-700"
              onClick={() => setParts(timeParts(preset))}
            >
              {shownTime(preset, false)}
            </Button>
          ))}
        </div>
        <div className="flex items-center justify-between gap-2">
          <Button type="button" variant="ghost" size="sm" onClick={() => finish(null)}>
            {t('common.clear')}
          </Button>
          <Button type="button" size="sm" onClick={() => finish(timeValue(parts))}>
            {t('queueDialog.timePicker.setTime')}
          </Button>
        </div>
      </PopoverContent>
    </Popover>
  );
}
