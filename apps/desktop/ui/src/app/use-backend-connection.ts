import { useEffect } from 'react';
import { intakePastedUrls } from '@/actions/intake-urls';
import { showStartNotice } from '@/app/start-notice';
import { registerBackendListeners } from '@/features/backend-events/register-backend-listeners';
import { initNotifications } from '@/features/backend-events/notifications';
import { reconcileLists } from '@/features/backend-events/reconcile-lists';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useCredentialsStore } from '@/stores/credentials-store';
import { useSettingsStore } from '@/stores/settings-store';

// Once per mount: settings and saved logins load, the back end's events are listened to, the program is told
// that the page is ready, one get_downloads and one get_queues reconcile the cached lists, and what start-up must
// tell the user is shown.
export function useBackendConnection(): void {
  useEffect(() => {
    void useSettingsStore.getState().loadFromBackend();
    void useCredentialsStore.getState().loadFromBackend();
    const stop = registerBackendListeners();
    if (!host().inside) return stop;
    const stopUrl = host().listen('set-download-url', (url) => intakePastedUrls([url]));
    host().ready();
    void reconcileLists();
    showStartNotice().catch((error: unknown) =>
      log.error('[Start] The start-up notice could not be read:', errorText(error)),
    );
    void initNotifications();
    return () => {
      stop();
      stopUrl();
    };
  }, []);
}
