import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { defaultQueueId } from '@/lib/default-queue';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { holdStoredWrites, removeStoredState } from '@/lib/storage/stored-state';
import { downloadsPersistence } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';
import { useUiStore } from '@/stores/ui-store';

// The interface's own keys, removed in this order. Theme, language, font and the batch-import preferences stay.
export const resetKeys = [
  'corvantile-downloads',
  'corvantile-categories',
  'corvantile-queues',
  'corvantile-settings',
  'corvantile-ui',
  'corvantile-last-folder',
] as const;

export const reloadDelayMs = 1000;

// Everything the reset does once confirmed. Writes are held first, so that events arriving before the reload
// (progress, status) cannot write the removed keys back.
export async function resetAllData(reload: () => void = () => window.location.reload()): Promise<void> {
  holdStoredWrites();
  downloadsPersistence.hold();
  for (const key of resetKeys) removeStoredState(key);
  if (host().inside) {
    for (const id of useQueuesStore.getState().queues.keys()) {
      if (id === defaultQueueId) continue;
      try {
        await host().invoke('delete_queue', { id });
      } catch (error) {
        log.warn('Backend queue delete failed:', errorText(error));
      }
    }
    try {
      await host().invoke('clear_all_downloads', {});
    } catch (error) {
      log.warn('Backend clear failed:', errorText(error));
    }
  }
  toast.success(i18n.t('toasts.allDataCleared'));
  setTimeout(reload, reloadDelayMs);
}

export function confirmResetAllData(): void {
  useUiStore.getState().openConfirmDialog({
    title: i18n.t('menu.confirmResetData.title'),
    description: i18n.t('menu.confirmResetData.description'),
    confirmLabel: i18n.t('menu.confirmResetData.confirm'),
    cancelLabel: i18n.t('common.cancel'),
    variant: 'destructive',
    onConfirm: () => resetAllData(),
  });
}
