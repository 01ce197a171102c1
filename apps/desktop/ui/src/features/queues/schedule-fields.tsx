import { useTranslation } from 'react-i18next';
import { Icon } from '@/components/ui/icon';
import type { IconName } from '@/components/ui/icon-table';
import { Label } from '@/components/ui/label';
import { Switch } from '@/components/ui/switch';
import { toggleDay, weekDays, type QueueFields } from '@/features/queues/queue-fields';
import { TimePicker } from '@/features/queues/time-picker';
import { cn } from '@/utils/class-names';

type ScheduleProps = {
  fields: Pick<QueueFields, 'scheduleOn' | 'startTime' | 'stopTime' | 'days'>;
  onChange(changes: Partial<QueueFields>): void;
};

type TimeFieldProps = {
  id: string;
  icon: IconName;
  label: string;
  placeholder: string;
  value: string | null;
  onChange(value: string | null): void;
};

function TimeField({ id, icon, label, placeholder, value, onChange }: TimeFieldProps) {
  return (
    <div className="grid min-w-48 flex-1 gap-2">
      <Label id={id} className="flex items-center gap-2 text-xs">
        <Icon name={icon} className="size-3.5" />
        {label}
      </Label>
      <TimePicker labelId={id} value={value} placeholder={placeholder} onChange={onChange} />
    </div>
  );
}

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
        <Switch
          id="queue-schedule"
          checked={fields.scheduleOn}
          onCheckedChange={(scheduleOn) => onChange({ scheduleOn })}
        />
      </div>
      {fields.scheduleOn ? (
        <>
          {/* Side by side while both fit, one under the other where their texts are long. */}
          <div className="flex flex-wrap gap-4">
            <TimeField
              id="queue-start-label"
              icon="play"
              label={t('queueDialog.startTime')}
              placeholder={t('queueDialog.startTimePlaceholder')}
              value={fields.startTime}
              onChange={(startTime) => onChange({ startTime })}
            />
            <TimeField
              id="queue-stop-label"
              icon="pause"
              label={t('queueDialog.stopTime')}
              placeholder={t('queueDialog.stopTimePlaceholder')}
              value={fields.stopTime}
              onChange={(stopTime) => onChange({ stopTime })}
            />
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
                      active
                        ? 'bg-primary-600 text-white'
                        : 'bg-dark-100 text-dark-600 dark:bg-dark-800 dark:text-dark-300',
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
