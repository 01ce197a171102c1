import { toast } from '@/actions/toast';
import { i18n } from '@/i18n/i18n';
import { backendErrorText } from '@/lib/backend-error-text';

// Failures that come close together (a queue of dead links started at once) share one toast that counts them and
// gives the latest reason.
export function toastDownloadFailure(filename: string, error: string): void {
  toast.grouped('error', 'download-failed', {
    one: i18n.t('toasts.downloadFailedNamed', { filename }),
    many: (count) => i18n.t('bulk.downloadsFailed', { count }),
    description: backendErrorText(i18n.t, error),
  });
}
