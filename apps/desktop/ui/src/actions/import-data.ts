import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { defaultQueueId } from '@/lib/default-queue';
import { host } from '@/lib/host/host';
import { planImport, walkImport } from '@/lib/import-walk';
import { errorText, log } from '@/lib/log';
import { addAnsweredDownloads } from '@/stores/downloads-store';

async function readChosenFile(): Promise<string | null> {
  const [path] = await host().operation('dialog.open', { directory: false, multiple: false });
  return path === undefined ? null : host().operation('fs.read_text', { path });
}

// Tools > Import data: each entry of an export file is queued, never started.
export async function importData(): Promise<void> {
  if (!host().inside) {
    toast.error(i18n.t('toasts.importDesktopOnly'));
    return;
  }
  let text: string | null;
  try {
    text = await readChosenFile();
  } catch (error) {
    log.error('Failed to import data:', errorText(error));
    toast.error(i18n.t('toasts.importFailed'));
    return;
  }
  if (text === null) return;
  const plan = planImport(text, defaultQueueId);
  if (plan.kind === 'unreadable') {
    log.error('Failed to import data:', 'the file is not JSON');
    toast.error(i18n.t('toasts.importFailed'));
    return;
  }
  if (plan.kind === 'foreign') {
    toast.error(i18n.t('toasts.invalidExportFormat'));
    return;
  }
  const result = await walkImport(
    plan.entries,
    (entry) => addAnsweredDownloads(async () => [await host().invoke('add_download', { ...entry, start_later: true })]),
    (error) => log.error('Failed to import download:', errorText(error)),
  );
  toast.success(i18n.t('toasts.imported', { n: result.added }));
  if (result.failed > 0) toast.error(i18n.t('toasts.importEntriesFailed', { n: result.failed }));
}
