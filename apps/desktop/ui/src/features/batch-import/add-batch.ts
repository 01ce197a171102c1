import { toast } from '@/actions/toast';
import { selectedRows, type BatchItem } from '@/features/batch-import/batch-rows';
import { closeBatchDialog, setAdding, useBatchSession } from '@/features/batch-import/batch-session';
import { i18n } from '@/i18n/i18n';
import type { BatchDownloadRequest, ProbedInfo } from '@/lib/contract/records';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useBatchImportStore } from '@/stores/batch-import-store';
import { useCategoriesStore } from '@/stores/categories-store';
import type { DownloadRecord } from '@/stores/download-record';
import { addAnsweredDownloads, useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';

// One link as add_downloads_batch takes it: what the probe learnt goes along, empty and missing values left out.
export function batchRequest(row: BatchItem): BatchDownloadRequest {
  if (row.info === null) return { url: row.url };
  const { filename, size, final_url: finalUrl } = row.info;
  const info: ProbedInfo = {};
  if (filename) info.filename = filename;
  if (size !== null) info.size = size;
  if (finalUrl) info.final_url = finalUrl;
  return { url: row.url, probed_info: info };
}

interface Destination {
  folder: string;
  queueId: string;
  categoryId: string | null;
  startImmediately: boolean;
}

async function addInsideHost(rows: readonly BatchItem[], to: Destination): Promise<void> {
  const records = await addAnsweredDownloads(() =>
    host().invoke('add_downloads_batch', {
      downloads: rows.map(batchRequest),
      destination: to.folder,
      queue_id: to.queueId,
      ...(to.categoryId === null ? {} : { category_id: to.categoryId }),
      start_immediately: to.startImmediately,
    }),
  );
  // Links the back end could not add are missing from its answer: the toast counts what it added.
  const key = to.startImmediately ? 'toasts.addedAndStarted' : 'toasts.addedToQueue';
  toast.success(i18n.t(key, { n: records.length }));
}

// In a plain browser the records live only in the interface.
function addOutsideHost(rows: readonly BatchItem[], to: Destination): void {
  for (const row of rows) {
    const record: DownloadRecord = {
      id: crypto.randomUUID(),
      url: row.url,
      final_url: row.info?.final_url ?? null,
      filename: row.info?.filename || row.url.slice(row.url.lastIndexOf('/') + 1) || 'unknown',
      destination: to.folder,
      size: row.info?.size ?? null,
      downloaded: 0,
      status: to.startImmediately ? 'pending' : 'queued',
      segments: [],
      queue_id: to.queueId,
      category_id: to.categoryId,
      color: null,
      error: null,
      speed_limit: null,
      created_at: new Date().toISOString(),
      completed_at: null,
      retry_count: 0,
      cookies: null,
    };
    useDownloadsStore.getState().addDownload(record);
  }
  toast.success(i18n.t('toasts.addedDownloads', { n: rows.length }));
}

// The list shows what was added: all downloads, in the chosen queue and category where the sidebar narrows it.
function showAdded(to: Destination): void {
  useDownloadsStore.getState().setFilter('all');
  const queues = useQueuesStore.getState();
  if (queues.selectedQueueId !== null && queues.selectedQueueId !== to.queueId) queues.setSelectedQueue(to.queueId);
  const categories = useCategoriesStore.getState();
  if (
    to.categoryId !== null &&
    categories.selectedCategoryId !== null &&
    categories.selectedCategoryId !== to.categoryId
  ) {
    categories.setSelectedCategory(to.categoryId);
  }
}

// Adds the selected rows in one call. A failure keeps the dialog open with its rows and choices. After a success
// the session stays "adding" until the dialog opens again, so a click while it closes sends nothing more.
export async function addSelectedRows(): Promise<void> {
  const { rows, folder, queueId, categoryId, adding } = useBatchSession.getState();
  const { hideHtmlPages, startImmediately } = useBatchImportStore.getState();
  const chosen = selectedRows(rows, hideHtmlPages);
  if (adding || chosen.length === 0) return;
  if (folder === '') {
    toast.error(i18n.t('toasts.chooseDestination'));
    return;
  }
  const to: Destination = { folder, queueId, categoryId, startImmediately };
  setAdding(true);
  try {
    if (host().inside) await addInsideHost(chosen, to);
    else addOutsideHost(chosen, to);
    showAdded(to);
    closeBatchDialog();
  } catch (error) {
    log.error('Failed to add batch downloads:', errorText(error));
    toast.error(i18n.t('toasts.addDownloadsFailed'));
    setAdding(false);
  }
}
