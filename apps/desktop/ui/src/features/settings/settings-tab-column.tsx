import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '@/components/ui/icon';
import { Separator } from '@/components/ui/separator';
import { settingsTabGroups, type SettingsTabId } from '@/features/settings/settings-tabs';
import { getAppInfo } from '@/lib/app-info';
import { useUpdateStore } from '@/stores/update-store';
import { cn } from '@/utils/class-names';

// The column of tabs on the start side, with the version at its foot.
export function SettingsTabColumn({ active, onChoose }: { active: SettingsTabId; onChoose(tab: SettingsTabId): void }) {
  const { t } = useTranslation();
  return (
    <nav
      className="flex w-56 shrink-0 flex-col border-e bg-dark-50 p-3 dark:bg-dark-900"
      aria-label={t('settings.title')}
      data-testid="settings-tabs"
    >
      <div className="flex flex-1 flex-col gap-1 overflow-y-auto">
        {settingsTabGroups.map((group, index) => (
          <div key={group[0]?.id} className="flex flex-col gap-1">
            {index === 0 ? null : <Separator className="my-2" />}
            {group.map((tab) => (
              <button
                key={tab.id}
                type="button"
                data-settings-tab={tab.id}
                aria-current={tab.id === active ? 'page' : undefined}
                onClick={() => onChoose(tab.id)}
                className={cn(
                  'flex items-center gap-2 rounded-md px-3 py-2 text-start text-sm focus-visible:ring-2 focus-visible:ring-primary-700 focus-visible:outline-none',
                  tab.id === active
                    ? 'bg-primary-100 font-medium text-primary-800 dark:bg-dark-750 dark:text-primary-300'
                    : 'hover:bg-accent',
                )}
              >
                <Icon name={tab.icon} className="size-4" />
                {t(tab.labelKey)}
              </button>
            ))}
          </div>
        ))}
      </div>
      <Separator className="my-2" />
      <VersionButton onClick={() => onChoose('about')} />
    </nav>
  );
}

function VersionButton({ onClick }: { onClick(): void }) {
  const { t } = useTranslation();
  const updateReady = useUpdateStore((state) => state.status === 'ready');
  const [version, setVersion] = useState('');
  useEffect(() => {
    let current = true;
    void getAppInfo().then((info) => {
      if (current) setVersion(info.current);
    });
    return () => {
      current = false;
    };
  }, []);
  return (
    <button
      type="button"
      data-testid="settings-version"
      onClick={onClick}
      className="flex items-center gap-2 rounded-md px-3 py-2 text-xs text-muted-foreground hover:bg-accent focus-visible:ring-2 focus-visible:ring-primary-700 focus-visible:outline-none"
    >
      <span dir="ltr">v{version}</span>
      {updateReady ? (
        <span
          className="ms-auto flex items-center gap-1 text-primary-700 dark:text-primary-400"
          data-testid="settings-update-mark"
        >
          <span aria-hidden className="size-2 rounded-full bg-primary-600" />
          {t('update.badge')}
        </span>
      ) : null}
    </button>
  );
}
