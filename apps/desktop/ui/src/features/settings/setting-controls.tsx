import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from '@/actions/toast';
import { Button } from '@/components/ui/button';
import { Icon } from '@/components/ui/icon';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { NumberInput } from '@/components/ui/number-input';
import { Switch } from '@/components/ui/switch';
import { clampToRange, readWholeNumber, type NumberRange } from '@/features/settings/settings-numbers';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { pickFolder } from '@/lib/pick-folder';
import { cn } from '@/utils/class-names';
import { isUnreadableNumber } from '@/utils/typed-number';
import { Tooltip } from '@/components/ui/tooltip';

export function Section({
  title,
  description,
  children,
}: {
  title: string;
  description?: string;
  children: ReactNode;
}) {
  return (
    <section className="grid gap-3">
      <div className="grid gap-1">
        <h3 className="text-sm font-semibold">{title}</h3>
        {description ? <p className="text-xs text-muted-foreground">{description}</p> : null}
      </div>
      {children}
    </section>
  );
}

export function SwitchRow(props: {
  id: string;
  label: string;
  hint?: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div className="grid gap-1">
        <Label htmlFor={props.id}>{props.label}</Label>
        {props.hint ? <p className="text-xs text-muted-foreground">{props.hint}</p> : null}
      </div>
      <Switch id={props.id} checked={props.checked} onCheckedChange={props.onChange} />
    </div>
  );
}

// A whole-number field: typing passes its reading on as it goes (so 2 on the way to 2048 stays), leaving the field
// puts the value into its range.
export function NumberField(props: {
  id: string;
  label: string;
  hint?: string;
  range: NumberRange;
  value: number;
  onChange: (value: number, final: boolean) => void;
  after?: ReactNode;
}) {
  const { range, value } = props;
  const [text, setText] = useState(String(value));
  // A value set from outside (a refill, a save) replaces the text being typed.
  if (!isUnreadableNumber(text) && readWholeNumber(text, range) !== readWholeNumber(String(value), range))
    setText(String(value));
  return (
    <div className="grid gap-2">
      <Label htmlFor={props.id}>{props.label}</Label>
      <div className="flex items-center gap-2">
        <NumberInput
          id={props.id}
          className="w-32"
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            if (!isUnreadableNumber(event.target.value))
              props.onChange(readWholeNumber(event.target.value, range), false);
          }}
          onBlur={() => {
            const clamped = isUnreadableNumber(text) ? value : clampToRange(readWholeNumber(text, range), range);
            setText(String(clamped));
            props.onChange(clamped, true);
          }}
        />
        {props.after}
      </div>
      {props.hint ? <p className="text-xs text-muted-foreground">{props.hint}</p> : null}
    </div>
  );
}

export interface OptionCard<T extends string> {
  value: T;
  label: string;
  description: string;
}

export function OptionCards<T extends string>(props: {
  name: string;
  options: readonly OptionCard<T>[];
  selected: T;
  onSelect: (value: T) => void;
}) {
  return (
    <div role="radiogroup" aria-label={props.name} className="grid gap-2">
      {props.options.map((option) => {
        const checked = option.value === props.selected;
        return (
          <button
            key={option.value}
            type="button"
            role="radio"
            aria-checked={checked}
            data-value={option.value}
            onClick={() => props.onSelect(option.value)}
            className={cn(
              'flex items-start gap-3 rounded-md border p-3 text-start focus-visible:ring-2 focus-visible:ring-primary-700 focus-visible:outline-none',
              checked ? 'border-primary-500 bg-primary-50 dark:bg-dark-750' : 'hover:bg-accent',
            )}
          >
            <span
              aria-hidden
              className={cn(
                'mt-0.5 flex size-4 shrink-0 items-center justify-center rounded-full border-2',
                checked ? 'border-primary-600' : 'border-dark-300',
              )}
            >
              {checked ? <span className="size-2 rounded-full bg-primary-600" /> : null}
            </span>
            <span className="grid gap-0.5">
              <span className="text-sm font-medium">{option.label}</span>
              <span className="text-xs text-muted-foreground">{option.description}</span>
            </span>
          </button>
        );
      })}
    </div>
  );
}

// A folder's text field with a browse button; folders read left to right in every language.
export function FolderField(props: {
  id: string;
  label?: string;
  value: string;
  placeholder: string;
  pickerTitle: string;
  startFolder?: string;
  onChange: (folder: string) => void;
  extra?: ReactNode;
}) {
  const { t } = useTranslation();
  const browse = async () => {
    if (!host().inside) {
      toast.info(t('toasts.browseDesktopOnly'));
      return;
    }
    try {
      const chosen = await pickFolder(props.pickerTitle, props.startFolder);
      if (chosen !== undefined) props.onChange(chosen);
    } catch (error) {
      log.error('Failed to open directory picker:', errorText(error));
    }
  };
  return (
    <div className="grid gap-2">
      {props.label ? <Label htmlFor={props.id}>{props.label}</Label> : null}
      <div className="flex gap-2">
        <Input
          id={props.id}
          dir="ltr"
          value={props.value}
          placeholder={props.placeholder}
          onChange={(event) => props.onChange(event.target.value)}
        />
        <Tooltip label={props.pickerTitle}>
          <Button
            type="button"
            variant="outline"
            size="icon"
            aria-label={props.pickerTitle}
            onClick={() => void browse()}
          >
            <Icon name="folder-open" className="size-4" />
          </Button>
        </Tooltip>
        {props.extra}
      </div>
    </div>
  );
}
