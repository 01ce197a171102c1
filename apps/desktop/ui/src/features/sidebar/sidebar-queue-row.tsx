import { useTranslation } from 'react-i18next';
import { Icon } from '@/components/ui/icon';
import type { Queue } from '@/lib/contract/records';
import { RowContextMenu, RowMenuButton, type RowMenuEntry } from '@/features/sidebar/row-menu';
import { SidebarDropTarget } from '@/features/sidebar/sidebar-drop-target';
import { SidebarRow } from '@/features/sidebar/sidebar-row';
import { formatTimeUntilStart } from '@/features/sidebar/time-until-start';
import { useRunningQueuesStore } from '@/stores/running-queues-store';

export interface SidebarQueueRowProps {
  queue: Queue;
  displayName: string;
  mini: boolean;
  isSelected: boolean;
  isDefault: boolean;
  secondsUntilStart: number | null | undefined;
  onClick(): void;
  onStart(): void;
  onPause(): void;
  onEdit(): void;
  onDelete(): void;
}

export function SidebarQueueRow(props: SidebarQueueRowProps) {
  const { t } = useTranslation();
  const { queue, displayName, mini, isSelected, isDefault, secondsUntilStart } = props;
  // A queue at work has nothing to count down to: its schedule's start is behind it or not needed.
  const running = useRunningQueuesStore((state) => state.running.has(queue.id));
  const countdown = running ? undefined : formatTimeUntilStart(secondsUntilStart, t);
  const entries: RowMenuEntry[] = [
    { label: t('queues.startAll'), icon: 'play', onSelect: props.onStart },
    { label: t('queues.pauseAll'), icon: 'pause', onSelect: props.onPause },
    'separator',
    { label: t('queues.editQueue'), icon: 'pencil', onSelect: props.onEdit },
    { label: t('queues.changeColor'), icon: 'color-swatch', onSelect: props.onEdit },
    ...(isDefault
      ? []
      : ([
          'separator',
          { label: t('queues.deleteQueue'), icon: 'trash', danger: true, onSelect: props.onDelete },
        ] as const)),
  ];
  const trailing = (
    <>
      {countdown === undefined ? null : (
        <span
          title={t('queues.timeUntilStart')}
          data-testid="queue-countdown"
          className="flex min-w-0 items-center gap-1 overflow-hidden rounded bg-dark-100 px-1.5 py-0.5 text-xs text-dark-500 tabular-nums dark:bg-dark-800 dark:text-dark-400"
        >
          <Icon name="clock" className="size-3.5 shrink-0" />
          <span className="truncate">{countdown}</span>
        </span>
      )}
      <RowMenuButton label={displayName} entries={entries} />
    </>
  );
  return (
    <SidebarDropTarget type="queue" id={queue.id}>
      <RowContextMenu entries={entries}>
        <SidebarRow
          icon="collection"
          label={displayName}
          active={isSelected}
          mini={mini}
          trailing={trailing}
          onClick={props.onClick}
        />
      </RowContextMenu>
    </SidebarDropTarget>
  );
}
