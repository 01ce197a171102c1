import { useEffect } from 'react';
import { toast } from '@/actions/toast';
import { restartToUpdate } from '@/features/updates/restart-to-update';
import { checkForUpdates, workingStatuses } from '@/features/updates/update-flow';
import { i18n } from '@/i18n/i18n';
import { useSettingsStore } from '@/stores/settings-store';
import { useUpdateStore } from '@/stores/update-store';

const firstCheckDelayMs = 3_000;
const checkIntervalMs = 24 * 60 * 60 * 1_000;

async function tick(): Promise<void> {
  // A ready update waits for its restart, and a build without updates never has one; later ticks leave both alone.
  const { status } = useUpdateStore.getState();
  if (status === 'ready' || status === 'unavailable' || workingStatuses.has(status)) return;
  if (!(await checkForUpdates())) return;
  toast.info(i18n.t('update.ready', { version: useUpdateStore.getState().version }), {
    description: i18n.t('update.readyDesc'),
    duration: Infinity,
    action: { label: i18n.t('update.restart'), onClick: () => void restartToUpdate() },
  });
}

// Checks for an update 3 s after the setting is seen on, then once a day, for as long as it stays on.
export function AutoUpdateCheck() {
  const enabled = useSettingsStore((state) => state.settings.auto_check_updates);
  useEffect(() => {
    if (!enabled) return;
    const first = setTimeout(() => void tick(), firstCheckDelayMs);
    const daily = setInterval(() => void tick(), checkIntervalMs);
    return () => {
      clearTimeout(first);
      clearInterval(daily);
    };
  }, [enabled]);
  return null;
}
