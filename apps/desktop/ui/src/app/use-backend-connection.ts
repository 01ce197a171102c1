import { useEffect } from 'react';
import { intakePastedUrls } from '@/actions/intake-urls';
import { registerBackendListeners } from '@/features/backend-events/register-backend-listeners';
import { initNotifications } from '@/features/backend-events/notifications';
import { reconcileLists } from '@/features/backend-events/reconcile-lists';
import { host } from '@/lib/host/host';
import { useCredentialsStore } from '@/stores/credentials-store';
import { useSettingsStore } from '@/stores/settings-store';

// Once per mount: settings and saved logins load, the back end's events are listened to, the program is told
// that the page is ready, and one get_downloads and one get_queues reconcile the cached lists.
export function useBackendConnection(): void {
  useEffect(() => {
    void useSettingsStore.getState().loadFromBackend();
    void useCredentialsStore.getState().loadFromBackend();
    const stop = registerBackendListeners();
    if (!host().inside) return stop;
    const stopUrl = host().listen('set-download-url', (url) => intakePastedUrls([url]));
    host().ready();
    void reconcileLists();
    void initNotifications();
    return () => {
      stop();
      stopUrl();
    };
  }, []);
}
