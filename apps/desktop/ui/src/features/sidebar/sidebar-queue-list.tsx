import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { deleteQueue, startQueue, stopQueue } from '@/actions/queue-commands';
import { SectionHeader } from '@/features/sidebar/section-header';
import { SidebarQueueRow } from '@/features/sidebar/sidebar-queue-row';
import { SidebarRow } from '@/features/sidebar/sidebar-row';
import { useQueueSchedules } from '@/features/sidebar/use-queue-schedules';
import type { Queue } from '@/lib/contract/records';
import { defaultQueueId } from '@/lib/default-queue';
import { queueDisplayName } from '@/lib/queue-display-name';
import { useQueuesStore } from '@/stores/queues-store';
import { useUiStore } from '@/stores/ui-store';

const openQueueEditor = (queueId: string | null) => useUiStore.getState().openQueueEditor(queueId);

function confirmDelete(queue: Queue, t: (key: string, options?: Record<string, string>) => string): void {
  useUiStore.getState().openConfirmDialog({
    title: t('queues.deleteQueue'),
    description: t('queues.deleteQueueConfirm', { name: queueDisplayName(queue, t) }),
    confirmLabel: t('common.delete'),
    variant: 'destructive',
    onConfirm: () => deleteQueue(queue),
  });
}

export function SidebarQueueList({ mini }: { mini: boolean }) {
  const { t } = useTranslation();
  const queues = useQueuesStore((state) => state.queues);
  const selectedQueueId = useQueuesStore((state) => state.selectedQueueId);
  const setSelectedQueue = useQueuesStore((state) => state.setSelectedQueue);
  const secondsUntilStart = useQueueSchedules();
  const [expanded, setExpanded] = useState(true);
  return (
    <section className="flex flex-col gap-1">
      {mini ? null : (
        <SectionHeader
          title={t('sidebar.queues')}
          count={queues.size}
          expanded={expanded}
          onToggle={() => setExpanded(!expanded)}
        />
      )}
      {expanded || mini ? (
        <div className="flex flex-col gap-1">
          <SidebarRow
            icon="download"
            label={t('sidebar.allDownloads')}
            active={selectedQueueId === null}
            mini={mini}
            onClick={() => setSelectedQueue(null)}
          />
          {[...queues.values()].map((queue) => (
            <SidebarQueueRow
              key={queue.id}
              queue={queue}
              displayName={queueDisplayName(queue, t)}
              mini={mini}
              isSelected={selectedQueueId === queue.id}
              isDefault={queue.id === defaultQueueId}
              secondsUntilStart={secondsUntilStart.get(queue.id)}
              onClick={() => setSelectedQueue(queue.id)}
              onStart={() => void startQueue(queue)}
              onPause={() => void stopQueue(queue)}
              onEdit={() => openQueueEditor(queue.id)}
              onDelete={() => confirmDelete(queue, t)}
            />
          ))}
          {mini ? null : <SidebarRow icon="plus" label={t('queues.addQueue')} onClick={() => openQueueEditor(null)} />}
        </div>
      ) : null}
    </section>
  );
}
