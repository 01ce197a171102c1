import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { backendErrorText } from '@/lib/backend-error-text';
import type { CommandArgs } from '@/lib/contract/commands';
import type { Download } from '@/lib/contract/records';
import { host } from '@/lib/host/host';
import type { MediaIntake } from '@/lib/link-intake';
import { errorText, log } from '@/lib/log';
import { useCategoriesStore } from '@/stores/categories-store';
import type { DownloadRecord } from '@/stores/download-record';
import { addAnsweredDownloads, useDownloadsStore } from '@/stores/downloads-store';
import { rememberDownloadFolder } from '@/lib/storage/last-folder';
import { useQueuesStore } from '@/stores/queues-store';
import { useUiStore } from '@/stores/ui-store';

// One download as the dialog hands it over. A stream comes with its media information and goes to the back
// end's default folder and queue, which the dialog has already put here.
export interface NewDownloadRequest {
  link: string;
  // The display name; empty when neither the probe nor the user gave one.
  name: string;
  folder: string;
  queueId: string;
  categoryId: string | null;
  size: number | null;
  cookies: string | null;
  media: MediaIntake | null;
  startLater: boolean;
  // Store the folder as the category's own.
  rememberFolder: boolean;
}

const placeholderName = 'downloading...';

export function provisionalRecord(request: NewDownloadRequest, id: string, createdAt: Date): DownloadRecord {
  return {
    id,
    url: request.link,
    final_url: null,
    filename: request.name || request.link.slice(request.link.lastIndexOf('/') + 1) || placeholderName,
    destination: request.folder,
    size: request.size,
    downloaded: 0,
    status: request.startLater ? 'queued' : 'pending',
    segments: [],
    queue_id: request.queueId,
    category_id: request.categoryId,
    color: null,
    error: null,
    speed_limit: null,
    created_at: createdAt.toISOString(),
    completed_at: null,
    retry_count: 0,
    // The stand-in is stored with the list: the cookies stay with the command only.
    cookies: null,
  };
}

// Keys without a value are left out; a size of 0 is still sent. The probe's final address is not kept.
export function addDownloadArgs(request: NewDownloadRequest): CommandArgs<'add_download'> {
  const args: CommandArgs<'add_download'> = {
    url: request.link,
    destination: request.folder,
    queue_id: request.queueId,
  };
  if (request.categoryId !== null) args.category_id = request.categoryId;
  const probed: { filename?: string; size?: number } = {};
  if (request.name !== '') probed.filename = request.name;
  if (request.size !== null) probed.size = request.size;
  if (probed.filename !== undefined || (probed.size ?? 0) > 0) args.probed_info = probed;
  args.start_later = request.startLater;
  if (request.cookies) args.cookies = request.cookies;
  return args;
}

// What is fetched is the stream handed over with the link, whatever the link field holds by now.
export function mediaDownloadArgs(
  request: NewDownloadRequest,
  media: MediaIntake,
): CommandArgs<'start_media_download'> {
  const referrer = media.referrer || (request.link !== media.master_url ? request.link : null);
  return {
    master_url: media.master_url,
    protocol: media.protocol,
    variant_index: media.variant_index ?? null,
    filename: request.name || null,
    page_title: media.page_title || null,
    cookies: request.cookies || null,
    referrer,
    start_later: request.startLater,
  };
}

async function addCommand(request: NewDownloadRequest): Promise<readonly Download[]> {
  const added = request.media
    ? await host().invoke('start_media_download', mediaDownloadArgs(request, request.media))
    : await host().invoke('add_download', addDownloadArgs(request));
  return [added];
}

// The list shows the download at once; the back end's own record replaces it (through its events, or its answer
// when those were lost), and the stand-in leaves as soon as the command answers. The dialog is closed before this
// is called.
export async function addNewDownload(request: NewDownloadRequest): Promise<void> {
  const id = crypto.randomUUID();
  const downloads = useDownloadsStore.getState();
  downloads.addDownload(provisionalRecord(request, id, new Date()));
  useUiStore.getState().setShowNewDownloadDialog(false);
  toast.success(i18n.t(request.startLater ? 'toasts.downloadAddedToQueue' : 'toasts.downloadStarting'));

  const categories = useCategoriesStore.getState();
  if (request.rememberFolder && request.categoryId !== null)
    categories.updateCategory(request.categoryId, { customPath: request.folder });
  // A stream goes to the default folder, which the user did not choose here.
  if (!request.media) rememberDownloadFolder(request.folder);
  downloads.setFilter('all');
  const queues = useQueuesStore.getState();
  if (queues.selectedQueueId !== null && queues.selectedQueueId !== request.queueId)
    queues.setSelectedQueue(request.queueId);
  if (
    request.categoryId !== null &&
    categories.selectedCategoryId !== null &&
    categories.selectedCategoryId !== request.categoryId
  ) {
    categories.setSelectedCategory(request.categoryId);
  }

  if (!host().inside) return;
  try {
    await addAnsweredDownloads(() => addCommand(request));
  } catch (error) {
    log.error('Backend add_download failed:', errorText(error));
    toast.error(i18n.t('toasts.addDownloadFailed'), { description: backendErrorText(i18n.t, errorText(error)) });
  } finally {
    useDownloadsStore.getState().removeDownload(id);
  }
}
