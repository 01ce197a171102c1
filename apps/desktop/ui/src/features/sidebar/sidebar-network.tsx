import { useTranslation } from 'react-i18next';
import { Icon } from '@/components/ui/icon';
import { selectNetworkSpeed } from '@/features/sidebar/active-selectors';
import { useDownloadsStore } from '@/stores/downloads-store';
import { cn } from '@/utils/class-names';
import { formatSpeed } from '@/utils/format';

// The total download speed at the sidebar's foot.
export function SidebarNetwork({ mini }: { mini: boolean }) {
  const { t } = useTranslation();
  const speed = formatSpeed(useDownloadsStore(selectNetworkSpeed));
  return (
    <div
      title={`${t('sidebar.network')}: ${speed}`}
      data-testid="sidebar-network"
      className={cn(
        'flex border-t border-dark-200 p-2 text-dark-600 dark:border-dark-700 dark:text-dark-300',
        mini ? 'flex-col items-center gap-1 text-xs' : 'items-center gap-2 text-sm',
      )}
    >
      <Icon name="lightning-bolt" className="size-6 shrink-0 text-primary" />
      {mini ? null : <span className="flex-1">{t('sidebar.network')}</span>}
      <span className="tabular-nums" dir="ltr">
        {speed}
      </span>
    </div>
  );
}
