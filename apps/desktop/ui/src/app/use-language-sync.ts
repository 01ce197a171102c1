import { useEffect } from 'react';
import { applyLanguage, detectLanguage } from '@/i18n/languages';
import { i18n } from '@/i18n/i18n';
import { useSettingsStore } from '@/stores/settings-store';

// Once the settings are loaded, the interface speaks the language of the setting (or the system's) in its font.
export function useLanguageSync(): void {
  const loaded = useSettingsStore((state) => state.loaded);
  const language = useSettingsStore((state) => state.settings.language);
  const font = useSettingsStore((state) => state.settings.font);
  useEffect(() => {
    if (!loaded) return;
    const code = language || detectLanguage();
    const applied = applyLanguage(code, font);
    if (i18n.language !== applied.code) void i18n.changeLanguage(applied.code);
  }, [loaded, language, font]);
}
