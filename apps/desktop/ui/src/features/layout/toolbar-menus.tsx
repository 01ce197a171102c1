import { useTranslation } from 'react-i18next';
import { takeClipboardLinks } from '@/actions/clipboard-intake';
import { confirmClearFinished } from '@/actions/clear-finished';
import { exportData } from '@/actions/export-data';
import { importData } from '@/actions/import-data';
import { startQueue, startQueues, stopQueue, stopQueues } from '@/actions/queue-commands';
import { confirmResetAllData } from '@/actions/reset-all-data';
import { openDevtools } from '@/actions/toggle-devtools';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '@/components/ui/dropdown-menu';
import { Icon } from '@/components/ui/icon';
import type { IconName } from '@/components/ui/icon-table';
import { ToolButton } from '@/components/ui/tool-button';
import { QueueDot } from '@/features/layout/queue-dot';
import type { ToolbarFacts } from '@/features/layout/use-toolbar-facts';
import type { Queue } from '@/lib/contract/records';
import { queueDisplayName } from '@/lib/queue-display-name';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';
import { useSettingsStore } from '@/stores/settings-store';
import { useUiStore } from '@/stores/ui-store';
import { cn } from '@/utils/class-names';

function MenuEntry({
  icon,
  label,
  onSelect,
  disabled,
  danger,
}: {
  icon: IconName;
  label: string;
  onSelect(): void;
  disabled?: boolean;
  danger?: boolean;
}) {
  return (
    <DropdownMenuItem
      disabled={disabled}
      onSelect={onSelect}
      className={cn('gap-2', danger && 'text-danger-600 dark:text-danger-400')}
    >
      <Icon name={icon} className="size-4" />
      {label}
    </DropdownMenuItem>
  );
}

function ToolMenu({
  icon,
  label,
  disabled,
  children,
}: {
  icon: IconName;
  label: string;
  disabled?: boolean;
  children: React.ReactNode;
}) {
  return (
    <DropdownMenu modal={false}>
      <DropdownMenuTrigger asChild disabled={disabled}>
        <ToolButton icon={icon} label={label} />
      </DropdownMenuTrigger>
      <DropdownMenuContent align="start" className="min-w-52">
        {children}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

function useQueuesIn(ids: ReadonlySet<string>): Queue[] {
  const queues = useQueuesStore((state) => state.queues);
  return [...queues.values()].filter((queue) => ids.has(queue.id));
}

export function AddMenu() {
  const { t } = useTranslation();
  const ui = useUiStore.getState;
  return (
    <ToolMenu icon="plus" label={t('common.add')}>
      <MenuEntry icon="plus" label={t('menu.newDownload')} onSelect={() => ui().setShowNewDownloadDialog(true)} />
      <MenuEntry icon="clipboard-copy" label={t('menu.fromClipboard')} onSelect={() => void takeClipboardLinks()} />
      <DropdownMenuSeparator />
      <MenuEntry
        icon="document-download"
        label={t('menu.importLinks')}
        onSelect={() => ui().setShowBatchImportDialog(true)}
      />
    </ToolMenu>
  );
}

export function StartMenu({ facts }: { facts: ToolbarFacts }) {
  const { t } = useTranslation();
  const queues = useQueuesIn(facts.startable);
  return (
    <ToolMenu icon="play" label={t('common.start')} disabled={queues.length === 0}>
      <MenuEntry
        icon="play"
        label={t('queues.startAll')}
        disabled={queues.length === 0}
        onSelect={() => void startQueues(queues)}
      />
      <DropdownMenuSeparator />
      {queues.map((queue) => (
        <DropdownMenuItem key={queue.id} className="gap-2" onSelect={() => void startQueue(queue)}>
          <QueueDot color={queue.color} />
          {t('menu.startQueueNamed', { name: queueDisplayName(queue, t) })}
        </DropdownMenuItem>
      ))}
    </ToolMenu>
  );
}

export function PauseMenu({ facts }: { facts: ToolbarFacts }) {
  const { t } = useTranslation();
  const queues = useQueuesIn(facts.running);
  return (
    <ToolMenu icon="pause" label={t('common.pause')} disabled={queues.length === 0}>
      <MenuEntry
        icon="pause"
        label={t('queues.pauseAll')}
        disabled={queues.length === 0}
        onSelect={() => void stopQueues(queues)}
      />
      <DropdownMenuSeparator />
      {queues.map((queue) => (
        <DropdownMenuItem key={queue.id} className="gap-2" onSelect={() => void stopQueue(queue)}>
          <QueueDot color={queue.color} />
          {t('menu.pauseQueueNamed', { name: queueDisplayName(queue, t) })}
        </DropdownMenuItem>
      ))}
    </ToolMenu>
  );
}

const idsWith = (facts: ToolbarFacts, status: 'completed' | 'failed') =>
  facts.shown.filter((record) => record.status === status).map((record) => record.id);

export function RemoveMenu({ facts }: { facts: ToolbarFacts }) {
  const { t } = useTranslation();
  const hasSelection = useDownloadsStore((state) => state.selectedIds.size > 0);
  return (
    <ToolMenu
      icon="trash"
      label={t('common.remove')}
      disabled={!hasSelection && !facts.hasCompleted && !facts.hasFailed}
    >
      <MenuEntry
        icon="trash"
        label={t('menu.removeSelected')}
        disabled={!hasSelection}
        onSelect={() => useUiStore.getState().setShowBulkDeleteDialog(true)}
      />
      <DropdownMenuSeparator />
      <MenuEntry
        icon="check-circle"
        label={t('menu.clearCompleted')}
        disabled={!facts.hasCompleted}
        onSelect={() => confirmClearFinished('completed', idsWith(facts, 'completed'))}
      />
      <MenuEntry
        icon="exclamation-circle"
        label={t('menu.clearFailed')}
        disabled={!facts.hasFailed}
        onSelect={() => confirmClearFinished('failed', idsWith(facts, 'failed'))}
      />
    </ToolMenu>
  );
}

export function ToolsMenu() {
  const { t } = useTranslation();
  const devMode = useSettingsStore((state) => state.settings.dev_mode);
  return (
    <ToolMenu icon="dots-horizontal" label={t('menu.tools')}>
      <MenuEntry icon="download" label={t('menu.exportData')} onSelect={() => void exportData()} />
      <MenuEntry icon="upload" label={t('menu.importData')} onSelect={() => void importData()} />
      {devMode ? (
        <>
          <DropdownMenuSeparator />
          <MenuEntry icon="code" label={t('menu.openDevtools')} onSelect={() => void openDevtools()} />
          <MenuEntry icon="refresh" label={t('menu.reloadApp')} onSelect={() => window.location.reload()} />
          <MenuEntry icon="database" label={t('menu.resetAllData')} danger onSelect={confirmResetAllData} />
        </>
      ) : null}
    </ToolMenu>
  );
}
