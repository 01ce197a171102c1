import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from '@/components/ui/dialog';
import { Icon } from '@/components/ui/icon';
import { Input } from '@/components/ui/input';
import { NumberInput } from '@/components/ui/number-input';
import { Label } from '@/components/ui/label';
import { Separator } from '@/components/ui/separator';
import { Slider } from '@/components/ui/slider';
import { ColorPicker, IconPicker } from '@/features/queues/appearance-pickers';
import { FinishingActionField } from '@/features/queues/finishing-action-field';
import {
  maxConcurrent,
  minConcurrent,
  newQueueFields,
  queueFields,
  queueOptions,
  speedLimitKbps,
  type QueueFields,
} from '@/features/queues/queue-fields';
import { createQueue, deleteQueueNow, updateQueue } from '@/features/queues/save-queue';
import { ScheduleFields } from '@/features/queues/schedule-fields';
import type { Queue } from '@/lib/contract/records';
import { errorText, log } from '@/lib/log';
import { useQueuesStore } from '@/stores/queues-store';
import { useUiStore, type QueueEditorState } from '@/stores/ui-store';

const closeEditor = () => useUiStore.getState().closeQueueEditor();

// The queue editor, mounted once and opened through the interface store on a queue or empty.
export function QueueDialog() {
  const editor = useUiStore((state) => state.queueEditor);
  // The last opening stays drawn while the dialog closes.
  const [shown, setShown] = useState<QueueEditorState | null>(editor);
  if (editor !== null && editor !== shown) setShown(editor);
  const queueId = shown?.queueId ?? null;
  const editQueue = useQueuesStore((state) => (queueId === null ? undefined : state.queues.get(queueId)));
  return (
    <Dialog open={editor !== null} onOpenChange={(open) => (open ? undefined : closeEditor())}>
      <DialogContent
        className="max-h-[85vh] overflow-y-auto sm:max-w-[500px]"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          document.getElementById('queue-name')?.focus();
        }}
      >
        <QueueForm key={queueId ?? 'new'} editQueue={editQueue} />
      </DialogContent>
    </Dialog>
  );
}

function QueueForm(props: { editQueue: Queue | undefined }) {
  const { t } = useTranslation();
  // The queue as it was at opening: deleting it from here must not turn the closing form into a new one.
  const [editQueue] = useState(props.editQueue);
  const [fields, setFields] = useState<QueueFields>(() => (editQueue ? queueFields(editQueue) : newQueueFields()));
  const [saving, setSaving] = useState(false);
  const change = (changes: Partial<QueueFields>) => setFields((current) => ({ ...current, ...changes }));
  const nameMissing = fields.name.trim() === '';

  const save = async (event?: FormEvent) => {
    event?.preventDefault();
    if (nameMissing || saving) return;
    setSaving(true);
    try {
      const options = queueOptions(fields);
      if (editQueue) await updateQueue(editQueue.id, options);
      else await createQueue(options);
      closeEditor();
    } catch (error) {
      log.error('Failed to save queue:', errorText(error));
    } finally {
      setSaving(false);
    }
  };

  const remove = async () => {
    if (!editQueue) return;
    await deleteQueueNow(editQueue);
    closeEditor();
  };

  const saveLabel = saving
    ? t('queueDialog.saving')
    : editQueue
      ? t('queueDialog.saveChanges')
      : t('queueDialog.createButton');
  return (
    <form className="grid gap-4" onSubmit={(event) => void save(event)}>
      <DialogHeader>
        <DialogTitle>{editQueue ? t('queues.editQueue') : t('queueDialog.createTitle')}</DialogTitle>
        <DialogDescription>{editQueue ? t('queueDialog.editDesc') : t('queueDialog.createDesc')}</DialogDescription>
      </DialogHeader>
      <div className="grid gap-2">
        <Label htmlFor="queue-name">{t('queueDialog.name')}</Label>
        <Input
          id="queue-name"
          value={fields.name}
          placeholder={t('queueDialog.namePlaceholder')}
          onChange={(event) => change({ name: event.target.value })}
        />
      </div>
      <div className="grid grid-cols-2 gap-4">
        <div className="grid gap-2">
          <Label htmlFor="queue-color">{t('queueDialog.color')}</Label>
          <ColorPicker color={fields.color} onChange={(color) => change({ color })} />
        </div>
        <div className="grid gap-2">
          <Label htmlFor="queue-icon">{t('queueDialog.icon')}</Label>
          <IconPicker icon={fields.icon} onChange={(icon) => change({ icon })} />
        </div>
      </div>
      <div className="grid gap-3">
        <Label id="queue-concurrent-label">{t('queueDialog.maxConcurrent', { n: fields.concurrent })}</Label>
        <Slider
          aria-labelledby="queue-concurrent-label"
          min={minConcurrent}
          max={maxConcurrent}
          step={1}
          value={[fields.concurrent]}
          onValueChange={([value]) => change({ concurrent: value ?? fields.concurrent })}
        />
      </div>
      <div className="grid gap-2">
        <div className="flex h-6 items-center justify-between gap-2">
          <Label htmlFor="queue-speed-limit">{t('queueDialog.speedLimitLabel')}</Label>
          {speedLimitKbps(fields.speedLimit) === null ? null : (
            <Button type="button" variant="ghost" size="sm" className="h-6" onClick={() => change({ speedLimit: '' })}>
              {t('queueDialog.unlimited')}
            </Button>
          )}
        </div>
        <NumberInput
          id="queue-speed-limit"
          value={fields.speedLimit}
          placeholder={t('queueDialog.unlimited')}
          onChange={(event) => change({ speedLimit: event.target.value })}
        />
      </div>
      <Separator />
      <ScheduleFields fields={fields} onChange={change} />
      <Separator />
      <FinishingActionField action={fields.action} command={fields.command} onChange={change} />
      <DialogFooter className="sm:justify-between">
        {editQueue ? (
          <Button type="button" variant="destructive" onClick={() => void remove()}>
            <Icon name="trash" className="size-4" />
            {t('common.delete')}
          </Button>
        ) : (
          <span />
        )}
        <div className="flex gap-3">
          <Button type="button" variant="outline" onClick={closeEditor}>
            {t('common.cancel')}
          </Button>
          <Button type="submit" disabled={nameMissing || saving}>
            <Icon name="save" className="size-4" />
            {saveLabel}
          </Button>
        </div>
      </DialogFooter>
    </form>
  );
}
