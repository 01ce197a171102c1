import { Fragment, type ComponentProps, type ComponentType, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { moveToQueue } from '@/actions/move-downloads';
import {
  ContextMenuContent,
  ContextMenuItem,
  ContextMenuSeparator,
  ContextMenuSub,
  ContextMenuSubContent,
  ContextMenuSubTrigger,
} from '@/components/ui/context-menu';
import {
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
} from '@/components/ui/dropdown-menu';
import { Icon } from '@/components/ui/icon';
import type { IconName } from '@/components/ui/icon-table';
import { statusMenuItems, type RowAction } from '@/features/downloads/status-table';
import { queueDisplayName } from '@/lib/queue-display-name';
import type { DownloadRecord } from '@/stores/download-record';
import { useQueuesStore } from '@/stores/queues-store';
import { cn } from '@/utils/class-names';

// What a menu's opener may add to its panel: how it treats a click outside and where the focus goes on closing.
export type MenuPanelEvents = Pick<
  ComponentProps<typeof DropdownMenuContent>,
  'onInteractOutside' | 'onCloseAutoFocus'
>;

interface MenuKit {
  Content: ComponentType<{ children: ReactNode; align?: 'end'; className?: string } & MenuPanelEvents>;
  Item: ComponentType<{ children: ReactNode; onSelect?: () => void; className?: string }>;
  Separator: ComponentType;
  Sub: ComponentType<{ children: ReactNode }>;
  SubTrigger: ComponentType<{ children: ReactNode }>;
  SubContent: ComponentType<{ children: ReactNode }>;
}

const dropdownKit: MenuKit = {
  Content: DropdownMenuContent,
  Item: DropdownMenuItem,
  Separator: DropdownMenuSeparator,
  Sub: DropdownMenuSub,
  SubTrigger: DropdownMenuSubTrigger,
  SubContent: DropdownMenuSubContent,
};

const contextKit: MenuKit = {
  Content: ContextMenuContent,
  Item: ContextMenuItem,
  Separator: ContextMenuSeparator,
  Sub: ContextMenuSub,
  SubTrigger: ContextMenuSubTrigger,
  SubContent: ContextMenuSubContent,
};

export interface RowMenuProps {
  download: DownloadRecord;
  selected: boolean;
  onAction(action: RowAction | 'showDetails' | 'copyUrl' | 'toggleSelected' | 'remove'): void;
}

function ItemLabel({ icon, children }: { icon: IconName; children: ReactNode }) {
  return (
    <>
      <Icon name={icon} className="size-4" />
      {children}
    </>
  );
}

// The row's actions, the same as a drop-down (its button, aligned to the row's end) and as a context menu.
function RowMenuItems({
  kit,
  download,
  selected,
  onAction,
  ...panelEvents
}: RowMenuProps & MenuPanelEvents & { kit: MenuKit }) {
  const { t } = useTranslation();
  const queues = useQueuesStore((state) => state.queues);
  return (
    <kit.Content align="end" className="min-w-48" {...panelEvents}>
      {statusMenuItems(download.status).map((item, position) =>
        item === null ? (
          <kit.Separator key={position} />
        ) : (
          <kit.Item key={position} onSelect={() => onAction(item.action)}>
            <ItemLabel icon={item.icon}>{t(item.labelKey)}</ItemLabel>
          </kit.Item>
        ),
      )}
      <kit.Separator />
      <kit.Item onSelect={() => onAction('showDetails')}>
        <ItemLabel icon="information-circle">{t('downloadItem.showInfo')}</ItemLabel>
      </kit.Item>
      <kit.Item onSelect={() => onAction('copyUrl')}>
        <ItemLabel icon="clipboard-copy">{t('downloadItem.copyUrl')}</ItemLabel>
      </kit.Item>
      <kit.Sub>
        <kit.SubTrigger>
          <ItemLabel icon="view-list">{t('toolbar.moveToQueue')}</ItemLabel>
        </kit.SubTrigger>
        <kit.SubContent>
          {[...queues.values()].map((queue) => (
            <Fragment key={queue.id}>
              <kit.Item
                onSelect={() => void moveToQueue([download.id], queue.id, 'row')}
                className={cn(queue.id === download.queue_id && 'bg-accent font-medium')}
              >
                <span className="size-3 rounded-full" style={{ backgroundColor: queue.color }} />
                {queueDisplayName(queue, t)}
              </kit.Item>
            </Fragment>
          ))}
        </kit.SubContent>
      </kit.Sub>
      <kit.Separator />
      <kit.Item onSelect={() => onAction('toggleSelected')}>
        <ItemLabel icon="tick">{selected ? t('downloadItem.deselect') : t('downloadItem.select')}</ItemLabel>
      </kit.Item>
      <kit.Item onSelect={() => onAction('remove')} className="text-destructive">
        <ItemLabel icon="trash">{t('common.remove')}</ItemLabel>
      </kit.Item>
    </kit.Content>
  );
}

export function RowDropdownMenu(props: RowMenuProps & MenuPanelEvents) {
  return <RowMenuItems kit={dropdownKit} {...props} />;
}

export function RowContextMenu(props: RowMenuProps) {
  return <RowMenuItems kit={contextKit} {...props} />;
}
