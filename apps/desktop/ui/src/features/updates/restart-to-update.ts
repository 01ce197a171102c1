import { toast } from '@/actions/toast';
import { installUpdate } from '@/features/updates/update-flow';
import { i18n } from '@/i18n/i18n';

// `installUpdate` with its progress and outcome in one toast; never throws. After a successful install the
// program restarts before the toast would go.
export async function restartToUpdate(): Promise<void> {
  const id = toast.loading(i18n.t('update.installing'));
  try {
    await installUpdate();
    toast.dismiss(id);
  } catch {
    toast.error(i18n.t('update.failed'), { id });
  }
}
