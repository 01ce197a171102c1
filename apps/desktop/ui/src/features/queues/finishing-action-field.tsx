import { useTranslation } from 'react-i18next';
import { Icon } from '@/components/ui/icon';
import type { IconName } from '@/components/ui/icon-table';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { finishingActions, type FinishingAction, type QueueFields } from '@/features/queues/queue-fields';

const actionLooks: Record<FinishingAction, { labelKey: string; icon: IconName }> = {
  none: { labelKey: 'queueDialog.postAction.none', icon: 'play' },
  notify: { labelKey: 'queueDialog.postAction.notify', icon: 'bell' },
  sleep: { labelKey: 'queueDialog.postAction.sleep', icon: 'moon' },
  shutdown: { labelKey: 'queueDialog.postAction.shutdown', icon: 'power' },
  hibernate: { labelKey: 'queueDialog.postAction.hibernate', icon: 'moon' },
  run_command: { labelKey: 'queueDialog.postAction.runCommand', icon: 'terminal' },
};

const isAction = (value: string): value is FinishingAction => (finishingActions as readonly string[]).includes(value);

// What the queue does once all its downloads are finished; a command is typed as the shell will run it.
export function FinishingActionField(props: {
  action: FinishingAction;
  command: string;
  onChange(changes: Partial<QueueFields>): void;
}) {
  const { t } = useTranslation();
  return (
    <div className="grid gap-2">
      <Label htmlFor="queue-action" className="flex items-center gap-2">
        <Icon name="power" className="size-4" />
        {t('queueDialog.whenCompletes')}
      </Label>
      <Select
        value={props.action}
        onValueChange={(value) => (isAction(value) ? props.onChange({ action: value }) : undefined)}
      >
        <SelectTrigger id="queue-action">
          <SelectValue placeholder={t('queueDialog.selectAction')} />
        </SelectTrigger>
        <SelectContent>
          {finishingActions.map((action) => (
            <SelectItem key={action} value={action}>
              <span className="flex items-center gap-2">
                <Icon name={actionLooks[action].icon} className="size-4" />
                {t(actionLooks[action].labelKey)}
              </span>
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
      {props.action === 'run_command' ? (
        <>
          <Input
            aria-label={t('queueDialog.postAction.runCommand')}
            dir="ltr"
            className="font-mono"
            value={props.command}
            placeholder={t('queueDialog.commandPlaceholder')}
            onChange={(event) => props.onChange({ command: event.target.value })}
          />
          <p className="text-[10px] text-dark-500">{t('queueDialog.commandHint')}</p>
        </>
      ) : null}
    </div>
  );
}
