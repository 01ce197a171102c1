import { removeDownloads } from '@/actions/remove-downloads';
import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { useUiStore } from '@/stores/ui-store';

export type FinishedStatus = 'completed' | 'failed';

const texts = {
  completed: {
    title: 'menu.confirmClearCompleted.title',
    description: 'menu.confirmClearCompleted.description',
    done: 'toasts.clearedCompleted',
    variant: 'primary',
  },
  failed: {
    title: 'menu.confirmClearFailed.title',
    description: 'menu.confirmClearFailed.description',
    done: 'toasts.clearedFailed',
    variant: 'destructive',
  },
} as const;

// Removes the given downloads from the list (files kept), asking first; the back end forgets them one by one.
export function confirmClearFinished(status: FinishedStatus, ids: readonly string[]): void {
  if (ids.length === 0) return;
  const text = texts[status];
  useUiStore.getState().openConfirmDialog({
    title: i18n.t(text.title),
    description: i18n.t(text.description, { n: ids.length }),
    confirmLabel: i18n.t('common.clear'),
    cancelLabel: i18n.t('common.cancel'),
    variant: text.variant,
    onConfirm: async () => {
      const { removed } = await removeDownloads(ids, new Set());
      if (removed > 0) toast.success(i18n.t(text.done, { n: removed }));
    },
  });
}
