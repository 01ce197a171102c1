import { toast } from 'sonner';
import { i18n } from '@/i18n/i18n';
import { host } from '@/lib/host/host';

const shownKey = 'corvantile-start-notice-shown';

// Tells the user, once, what the back end's start-up did that they must know: a damaged database it kept aside
// before it started with an empty list. The notice stays until it is closed, whatever the toast settings say, and
// a reload of the page in the same run does not show it again.
export async function showStartNotice(): Promise<void> {
  const notice = await host().invoke('get_start_notice', {});
  if (notice === null) return;
  const path = notice.damaged_database_kept_as;
  if (window.sessionStorage.getItem(shownKey) === path) return;
  window.sessionStorage.setItem(shownKey, path);
  toast.warning(i18n.t('toasts.damagedDatabaseKept', { path }), { duration: Infinity });
}
