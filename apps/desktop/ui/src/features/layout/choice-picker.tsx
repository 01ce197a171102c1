import { Dialog, DialogContent, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Icon } from '@/components/ui/icon';
import { cn } from '@/utils/class-names';

export interface Choice {
  value: string;
  label: string;
  // The label's own language, for a language written in its own script and direction.
  lang?: string;
  dir?: 'ltr' | 'rtl';
}

interface ChoicePickerProps {
  title: string;
  open: boolean;
  onOpenChange(open: boolean): void;
  choices: readonly Choice[];
  current: string;
  onChoose(value: string): void;
}

// A small dialog with one row per choice; choosing closes it first, then applies the choice.
export function ChoicePicker({ title, open, onOpenChange, choices, current, onChoose }: ChoicePickerProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-xs" aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
        </DialogHeader>
        <div className="grid gap-1">
          {choices.map((choice) => {
            const chosen = choice.value === current;
            return (
              <button
                key={choice.value}
                type="button"
                aria-current={chosen || undefined}
                lang={choice.lang}
                dir={choice.dir}
                onClick={() => {
                  onOpenChange(false);
                  onChoose(choice.value);
                }}
                className={cn(
                  'flex w-full items-center justify-between rounded-md px-3 py-2 text-start text-sm hover:bg-dark-100 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary-600 dark:hover:bg-dark-750',
                  chosen ? 'font-medium text-primary-700 dark:text-primary-400' : 'text-dark-700 dark:text-dark-200',
                )}
              >
                <span>{choice.label}</span>
                {chosen ? <Icon name="check" className="size-4" /> : null}
              </button>
            );
          })}
        </div>
      </DialogContent>
    </Dialog>
  );
}
