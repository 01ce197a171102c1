import { create } from 'zustand';
import { z } from '@/lib/zod';
import { backendSettingsKeys, type BackendSettings } from '@/lib/contract/records';
import { host } from '@/lib/host/host';
import { errorText, log, redactSettings } from '@/lib/log';
import { readStoredState, writeStoredState } from '@/lib/storage/stored-state';

export const interfaceSettingsKey = 'corvantile-settings';

// Settings only the interface uses; kept in local storage, never sent.
const interfaceSettings = z.object({
  notify_on_complete: z.boolean(),
  notify_on_error: z.boolean(),
  notify_sound: z.boolean(),
  toast_show_success: z.boolean(),
  toast_show_error: z.boolean(),
  toast_show_info: z.boolean(),
  auto_check_updates: z.boolean(),
});
export type InterfaceSettings = z.infer<typeof interfaceSettings>;
const interfaceSettingsKeys = interfaceSettings.keyof().options;

// The proxy has no default: it is held once the back end's settings are loaded.
export type Settings = Omit<BackendSettings, 'proxy'> & { proxy?: BackendSettings['proxy'] } & InterfaceSettings;

export const defaultSettings: Settings = {
  default_download_path: '~/Downloads/Corvantile Downloader',
  max_concurrent_downloads: 4,
  default_segments: 4,
  global_speed_limit: null,
  theme: 'system',
  dev_mode: false,
  minimize_to_tray: true,
  start_on_boot: false,
  browser_integration_port: 7899,
  remember_last_path: true,
  max_retries: 5,
  retry_delay_seconds: 30,
  notify_on_complete: true,
  notify_on_error: true,
  notify_sound: true,
  toast_show_success: true,
  toast_show_error: true,
  toast_show_info: true,
  auto_check_updates: true,
  language: '',
  font: null,
  temp_storage: { mode: 'auto', custom_path: null },
};

export const notLoadedText = 'The settings have not been loaded from the back end: nothing is saved';

export interface SettingsState {
  settings: Settings;
  // The first loading attempt has ended, with or without success.
  loaded: boolean;
  // A load has succeeded: only then may the settings be saved back.
  loadSucceeded: boolean;
  // Why the last load failed, until one succeeds.
  loadError: string | null;
  setTheme(theme: Settings['theme']): void;
  setDevMode(enabled: boolean): void;
  updateSettings(changes: Partial<Settings>): void;
  setDefaultDownloadPath(path: string): void;
  // Saves the settings with these changes in turn with the other saves and takes them only once the back end has
  // accepted them; a refusal reaches the caller and changes nothing.
  commitSettings(changes: Partial<Settings>): Promise<void>;
  loadFromBackend(): Promise<void>;
  saveToBackend(): Promise<void>;
}

// The theme the page started with (its start script read the same key), so the first render keeps its colours.
function storedTheme(): Partial<Settings> {
  try {
    const theme = window.localStorage.getItem('corvantile-theme');
    return theme === 'light' || theme === 'dark' || theme === 'system' ? { theme } : {};
  } catch {
    return {};
  }
}

function restoreInterfaceSettings(): Partial<InterfaceSettings> {
  const parsed = interfaceSettings.partial().safeParse(readStoredState(interfaceSettingsKey));
  return parsed.success ? parsed.data : {};
}

function pick<K extends string>(settings: Record<string, unknown>, keys: readonly K[]): Record<K, unknown> {
  return Object.fromEntries(keys.filter((key) => key in settings).map((key) => [key, settings[key]])) as Record<
    K,
    unknown
  >;
}

// Saves go one at a time, in order; saves asked for while one is on its way collapse into one save of the newest
// values, sent when the earlier one has answered.
let lastSave: Promise<void> = Promise.resolve();
let waitingSave: Promise<void> | undefined;

export const useSettingsStore = create<SettingsState>()((set, get) => {
  const take = (changes: Partial<Settings>) => {
    const settings = { ...get().settings, ...changes };
    set({ settings });
    if (Object.keys(changes).some((key) => (interfaceSettingsKeys as readonly string[]).includes(key))) {
      writeStoredState(interfaceSettingsKey, pick(settings, interfaceSettingsKeys));
    }
  };

  const change = (changes: Partial<Settings>) => {
    take(changes);
    get()
      .saveToBackend()
      .catch((error: unknown) => log.warn(`[Settings] Not saved: ${errorText(error)}`));
  };

  const send = async (changes: Partial<Settings> = {}) => {
    const whole = { ...get().settings, ...changes } as Settings & { proxy: BackendSettings['proxy'] };
    const payload = pick(whole, backendSettingsKeys) as BackendSettings;
    log.info('[Settings] Saving to SQLite:', redactSettings(payload));
    try {
      await host().invoke('update_settings', { settings: payload });
      log.info('[Settings] Saved to backend successfully');
    } catch (error) {
      log.error('[Settings] Failed to save settings to backend:', errorText(error));
      throw error;
    }
  };

  return {
    settings: { ...defaultSettings, ...storedTheme(), ...restoreInterfaceSettings() },
    loaded: false,
    loadSucceeded: false,
    loadError: null,

    setTheme: (theme) => change({ theme }),
    setDevMode: (enabled) => change({ dev_mode: enabled }),
    updateSettings: (changes) => change(changes),
    setDefaultDownloadPath: (path) => change({ default_download_path: path }),

    async loadFromBackend() {
      if (!host().inside) {
        log.info('[Settings] Not inside the desktop program: the defaults are used');
        set({ loaded: true });
        return;
      }
      try {
        const answer = await host().invoke('get_settings', {});
        set({ settings: { ...get().settings, ...answer }, loaded: true, loadSucceeded: true, loadError: null });
        log.info('[Settings] Loaded from SQLite:', redactSettings(answer));
        log.info('[Settings] default_segments:', answer.default_segments);
      } catch (error) {
        log.error('[Settings] Failed to load settings from backend:', errorText(error));
        set({ loaded: true, loadError: errorText(error) });
      }
    },

    saveToBackend() {
      if (!host().inside) return Promise.resolve();
      if (!get().loadSucceeded) return Promise.reject(new Error(notLoadedText));
      if (waitingSave) return waitingSave;
      const save = lastSave
        .catch(() => undefined)
        .then(() => {
          waitingSave = undefined;
          return send();
        });
      waitingSave = save;
      lastSave = save;
      return save;
    },

    commitSettings(changes) {
      if (!host().inside) {
        take(changes);
        return Promise.resolve();
      }
      if (!get().loadSucceeded) return Promise.reject(new Error(notLoadedText));
      // Saves asked for after this one go after it.
      waitingSave = undefined;
      const commit = lastSave
        .catch(() => undefined)
        .then(() => send(changes))
        .then(() => take(changes));
      lastSave = commit;
      return commit;
    },
  };
});
