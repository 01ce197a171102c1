import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { backendErrorText } from '@/lib/backend-error-text';

// Failures that come close together (a queue of dead links started at once) share one toast that counts them,
// rather than stacking a toast each: the toast of one id is replaced, and the count starts again once no failure
// has come for a while.
const failureToastId = 'download-failures';
const burstEndMs = 5000;
let count = 0;
let burstEnd: ReturnType<typeof setTimeout> | undefined;

export function toastDownloadFailure(filename: string, error: string): void {
  count += 1;
  clearTimeout(burstEnd);
  burstEnd = setTimeout(() => (count = 0), burstEndMs);
  const title =
    count === 1 ? i18n.t('toasts.downloadFailedNamed', { filename }) : i18n.t('bulk.downloadsFailed', { n: count });
  toast.error(title, { id: failureToastId, description: backendErrorText(i18n.t, error) });
}
