import { useEffect, useState } from 'react';
import { applyThemeClass, resolveTheme, systemPrefersDark, type ResolvedTheme } from '@/app/theme';
import { useSettingsStore } from '@/stores/settings-store';

// The page's class follows the theme setting; the returned theme (for the toast area) also follows the system's
// scheme while the setting is "system".
export function useResolvedTheme(): ResolvedTheme {
  const theme = useSettingsStore((state) => state.settings.theme);
  const [prefersDark, setPrefersDark] = useState(systemPrefersDark);
  useEffect(() => {
    if (theme !== 'system') return undefined;
    const query = window.matchMedia('(prefers-color-scheme: dark)');
    const follow = () => setPrefersDark(query.matches);
    follow();
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, [theme]);
  useEffect(() => applyThemeClass(theme), [theme, prefersDark]);
  return resolveTheme(theme, prefersDark);
}
