import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Icon } from '@/components/ui/icon';
import { queueIcon } from '@/features/queues/queue-fields';
import { scheduleLine } from '@/features/queues/schedule-line';
import type { Queue } from '@/lib/contract/records';
import { defaultQueueId } from '@/lib/default-queue';
import { queueDisplayName } from '@/lib/queue-display-name';
import { useQueuesStore } from '@/stores/queues-store';
import { useUiStore } from '@/stores/ui-store';

// Every queue in store order; picking one, or "New queue", opens the queue editor over the list.
export function QueueManagerDialog() {
  const { t } = useTranslation();
  const open = useUiStore((state) => state.showQueueManagerDialog);
  const queues = useQueuesStore((state) => state.queues);
  return (
    <Dialog open={open} onOpenChange={(next) => useUiStore.getState().setShowQueueManagerDialog(next)}>
      <DialogContent className="gap-0 p-0 sm:max-w-[320px]">
        <DialogHeader className="px-6 pt-6 pb-2">
          <DialogTitle className="flex items-center gap-2">
            <Icon name="adjustments" className="size-5" />
            {t('queueManager.title')}
          </DialogTitle>
          <DialogDescription>{t('queueManager.description')}</DialogDescription>
        </DialogHeader>
        <div className="h-[400px] overflow-y-auto border-t p-3">
          <div className="flex flex-col gap-1">
            {[...queues.values()].map((queue) => (
              <QueueButton key={queue.id} queue={queue} />
            ))}
          </div>
        </div>
        <div className="border-t p-3">
          <Button
            type="button"
            variant="outline"
            size="sm"
            className="w-full"
            onClick={() => useUiStore.getState().openQueueEditor(null)}
          >
            <Icon name="plus" className="size-4" />
            {t('queueManager.newQueue')}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

function QueueButton({ queue }: { queue: Queue }) {
  const { t } = useTranslation();
  const icon = queueIcon(queue);
  const times = scheduleLine(queue.schedule);
  return (
    <button
      type="button"
      className="flex w-full items-center gap-2 rounded-md px-3 py-2.5 text-start text-sm hover:bg-accent focus-visible:ring-2 focus-visible:ring-primary-700 focus-visible:outline-none"
      onClick={() => useUiStore.getState().openQueueEditor(queue.id)}
    >
      <span aria-hidden className="size-3 shrink-0 rounded-full" style={{ backgroundColor: queue.color }} />
      {icon === null ? null : <span aria-hidden>{icon}</span>}
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="truncate font-medium">{queueDisplayName(queue, t)}</span>
        {times === null ? null : (
          <span className="flex items-center gap-1 text-[10px] text-muted-foreground" data-testid="queue-schedule-line">
            <Icon name="clock" className="size-2.5" />
            <span dir="ltr">{times}</span>
          </span>
        )}
      </span>
      {queue.id === defaultQueueId ? (
        <span className="shrink-0 rounded bg-muted px-1.5 py-0.5 text-xs">{t('queueDialog.defaultBadge')}</span>
      ) : null}
    </button>
  );
}
