import { useTranslation } from 'react-i18next';
import { Icon } from '@/components/ui/icon';
import { Label } from '@/components/ui/label';
import { Switch } from '@/components/ui/switch';
import { toggleDay, weekDays, type QueueFields } from '@/features/queues/queue-fields';
import { TimePicker } from '@/features/queues/time-picker';
import { cn } from '@/utils/class-names';

type ScheduleProps = { fields: Pick<QueueFields, 'scheduleOn' | 'startTime' | 'stopTime' | 'days'>; onChange(changes: Partial<QueueFields>): void };

// The weekly schedule: a switch, then while it is on the start and stop times and the active days.
export function ScheduleFields({ fields, onChange }: ScheduleProps) {
  const { t } = useTranslation();
  return (
    <div className="grid gap-3">
      <div className="flex items-center justify-between gap-2">
        <Label htmlFor="queue-schedule" className="flex items-center gap-2">
          <Icon name="calendar" className="size-4" />
          {t('queueDialog.schedule')}
        </Label>
        <Switch id="queue-schedule" checked={fields.scheduleOn} onCheckedChange={(scheduleOn) => onChange({ scheduleOn })} />
      </div>
      {fields.scheduleOn ? (
        <>
          <div className="grid grid-cols-2 gap-4">
            <div className="grid gap-2">
              <Label id="queue-start-label" className="flex items-center gap-2 text-xs">
                <Icon name="play" className="size-3.5" />
                {t('queueDialog.startTime')}
              </Label>
              <TimePicker labelId="queue-start-label" value={fields.startTime} placeholder={t('queueDialog.startTimePlaceholder')} onChange={(startTime) => onChange({ startTime })} />
            </div>
            <div className="grid gap-2">
              <Label id="queue-stop-label" className="flex items-center gap-2 text-xs">
                <Icon name="pause" className="size-3.5" />
                {t('queueDialog.stopTime')}
              </Label>
              <TimePicker labelId="queue-stop-label" value={fields.stopTime} placeholder={t('queueDialog.stopTimePlaceholder')} onChange={(stopTime) => onChange({ stopTime })} />
            </div>
          </div>
          <div className="grid gap-2">
            <Label id="queue-days-label" className="text-xs">
              {t('queueDialog.activeDays')}
            </Label>
            <div role="group" aria-labelledby="queue-days-label" className="grid grid-cols-7 gap-1">
              {weekDays.map((day) => {
                const active = fields.days.includes(day);
                return (
                  <button
                    key={day}
                    type="button"
                    aria-pressed={active}
                    className={cn(
                      'h-8 rounded-md text-xs font-medium focus-visible:ring-2 focus-visible:ring-primary-700 focus-visible:outline-none',
                      active ? 'bg-primary-600 text-white' : 'bg-dark-100 text-dark-600 dark:bg-dark-800 dark:text-dark-300',
                    )}
                    onClick={() => onChange({ days: toggleDay(fields.days, day) })}
                  >
                    {t(`queueDialog.days.${day}`)}
                  </button>
                );
              })}
            </div>
          </div>
        </>
      ) : null}
    </div>
  );
}
