import { useEffect } from 'react';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useSettingsStore } from '@/stores/settings-store';

// A default folder that starts with "~" becomes the user's home folder, once the settings came from the back end
// (never the interface's defaults), and is saved.
export function useHomeExpansion(): void {
  const loadSucceeded = useSettingsStore((state) => state.loadSucceeded);
  const path = useSettingsStore((state) => state.settings.default_download_path);
  useEffect(() => {
    if (!loadSucceeded || !host().inside || !path.startsWith('~')) return;
    let current = true;
    host()
      .operation('path.home', {})
      .then((home) => {
        if (current) useSettingsStore.getState().setDefaultDownloadPath(path.replace('~', home));
      })
      .catch((error: unknown) => log.error('Failed to resolve home directory:', errorText(error)));
    return () => {
      current = false;
    };
  }, [loadSucceeded, path]);
}
