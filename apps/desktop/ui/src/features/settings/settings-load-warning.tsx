import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { Icon } from '@/components/ui/icon';
import { useSettingsStore } from '@/stores/settings-store';

// Shown while the stored settings could not be read: choices then apply to this window only and nothing is saved.
export function SettingsLoadWarning() {
  const { t } = useTranslation();
  const error = useSettingsStore((state) => state.loadError);
  const [retrying, setRetrying] = useState(false);
  const retry = async () => {
    setRetrying(true);
    try {
      await useSettingsStore.getState().loadFromBackend();
    } finally {
      setRetrying(false);
    }
  };
  return (
    <div
      role="alert"
      className="mb-4 flex items-start gap-3 rounded-md border border-danger-400 bg-danger-400/10 p-3 text-sm"
      data-testid="settings-load-warning"
    >
      <Icon name="exclamation-circle" className="mt-0.5 size-4 shrink-0 text-danger-600" />
      <div className="grid flex-1 gap-1">
        <p className="font-medium">{t('settings.loadFailed')}</p>
        {error ? <p className="text-xs text-muted-foreground">{error}</p> : null}
        <p className="text-xs text-muted-foreground">{t('settings.notLoadedHint')}</p>
      </div>
      <Button type="button" variant="outline" size="sm" disabled={retrying} onClick={() => void retry()}>
        {t('settings.tryAgain')}
      </Button>
    </div>
  );
}
