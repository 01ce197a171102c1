import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { useUpdateStore } from '@/stores/update-store';
import { restartToUpdate } from '@/features/updates/restart-to-update';
import { ReadyDot } from '@/features/updates/status-marks';

const versionMark = '\u0000';

// A strip at the foot of the main column while an update waits for its restart. "Later" hides it for the rest
// of this run; the toast and the updates panel still offer the restart.
export function UpdateBanner() {
  const { t } = useTranslation();
  const status = useUpdateStore((state) => state.status);
  const version = useUpdateStore((state) => state.version) ?? '';
  const [dismissed, setDismissed] = useState(false);
  if (dismissed || (status !== 'ready' && status !== 'installing')) return null;
  const installing = status === 'installing';
  const [before = '', after = ''] = t('update.ready', { version: versionMark }).split(versionMark);

  return (
    <div
      role="status"
      data-testid="update-banner"
      className="flex shrink-0 items-center gap-3 border-t border-border bg-primary-50 px-4 py-2 text-sm dark:bg-primary-900/20 print:hidden"
    >
      <ReadyDot />
      <p className="min-w-0 flex-1 truncate">
        {before}
        <span className="font-medium">{version}</span>
        {after}
        <span className="text-muted-foreground">
          {' · '}
          {t('update.readyDesc')}
        </span>
      </p>
      <Button type="button" size="sm" variant="ghost" disabled={installing} onClick={() => setDismissed(true)}>
        {t('update.later')}
      </Button>
      <Button type="button" size="sm" disabled={installing} onClick={() => void restartToUpdate()}>
        {installing ? t('update.installing') : t('update.restart')}
      </Button>
    </div>
  );
}
