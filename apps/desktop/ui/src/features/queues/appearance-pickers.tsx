import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { Icon } from '@/components/ui/icon';
import { Popover, PopoverContent, PopoverTrigger } from '@/components/ui/popover';
import { queueColors, queueIcons } from '@/features/queues/queue-fields';
import { cn } from '@/utils/class-names';

// The queue's colour and icon, each a grid in a popover that stays open while the user tries choices.

const pickerButton =
  'w-full justify-start border border-dark-200 bg-white font-normal dark:border-dark-700 dark:bg-dark-750';
const swatch = 'size-8 rounded-md';
const chosen = 'ring-2 ring-primary-600 ring-offset-2 dark:ring-offset-dark-950';

export function ColorPicker({ color, onChange }: { color: string; onChange(color: string): void }) {
  const { t } = useTranslation();
  return (
    <Popover>
      <PopoverTrigger asChild>
        <Button type="button" variant="ghost" id="queue-color" className={pickerButton}>
          <span aria-hidden className="size-4 rounded-full" style={{ backgroundColor: color }} />
          <Icon name="color-swatch" className="size-4" />
          {t('queueDialog.color')}
        </Button>
      </PopoverTrigger>
      <PopoverContent align="start" className="w-auto">
        <div role="radiogroup" aria-label={t('queueDialog.color')} className="grid grid-cols-5 gap-2">
          {queueColors.map((entry) => (
            <button
              key={entry}
              type="button"
              role="radio"
              aria-checked={entry === color}
              aria-label={entry}
              className={cn(swatch, entry === color && chosen)}
              style={{ backgroundColor: entry }}
              onClick={() => onChange(entry)}
            />
          ))}
        </div>
      </PopoverContent>
    </Popover>
  );
}

export function IconPicker({ icon, onChange }: { icon: string | null; onChange(icon: string | null): void }) {
  const { t } = useTranslation();
  const cell = 'flex items-center justify-center text-lg hover:bg-dark-100 dark:hover:bg-dark-750';
  return (
    <Popover>
      <PopoverTrigger asChild>
        <Button type="button" variant="ghost" id="queue-icon" className={pickerButton}>
          {icon === null ? <Icon name="emoji-happy" className="size-4" /> : <span aria-hidden>{icon}</span>}
          {icon === null ? t('queueDialog.addIcon') : t('queueDialog.changeIcon')}
        </Button>
      </PopoverTrigger>
      <PopoverContent align="start" className="w-auto">
        <div role="radiogroup" aria-label={t('queueDialog.icon')} className="grid grid-cols-5 gap-2">
          <button
            type="button"
            role="radio"
            aria-checked={icon === null}
            aria-label={t('queueDialog.removeIcon')}
            className={cn(swatch, cell, icon === null && chosen)}
            onClick={() => onChange(null)}
          >
            ✕
          </button>
          {queueIcons.map((entry) => (
            <button
              key={entry}
              type="button"
              role="radio"
              aria-checked={entry === icon}
              aria-label={entry}
              className={cn(swatch, cell, entry === icon && chosen)}
              onClick={() => onChange(entry)}
            >
              {entry}
            </button>
          ))}
        </div>
      </PopoverContent>
    </Popover>
  );
}
