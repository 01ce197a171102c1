import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { buildExportDocument, exportDocumentText } from '@/lib/export-document';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { selectVisibleDownloads } from '@/stores/downloads-selectors';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';

// Tools > Export data: the shown downloads (filter and search applied) and every queue, into a file the user picks.
export async function exportData(): Promise<void> {
  if (!host().inside) {
    toast.error(i18n.t('toasts.exportDesktopOnly'));
    return;
  }
  try {
    const path = await host().operation('dialog.save', { default_path: 'corvantile-export.json' });
    if (path === null) return;
    const shown = selectVisibleDownloads(useDownloadsStore.getState());
    const document = buildExportDocument(shown, [...useQueuesStore.getState().queues.values()], new Date());
    await host().operation('fs.write_text', { path, contents: exportDocumentText(document) });
    toast.success(i18n.t('toasts.dataExported'));
  } catch (error) {
    log.error('Failed to export data:', errorText(error));
    toast.error(i18n.t('toasts.exportFailed'));
  }
}
