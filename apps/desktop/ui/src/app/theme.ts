import type { Theme } from '@/lib/contract/records';

export type ResolvedTheme = 'light' | 'dark';
export const themeKey = 'corvantile-theme';

// One rule for the page's start script and for the running interface: dark for "dark", and for "system" only
// when the system prefers dark.
export function resolveTheme(theme: Theme, prefersDark: boolean): ResolvedTheme {
  if (theme === 'light' || theme === 'dark') return theme;
  return prefersDark ? 'dark' : 'light';
}

export function systemPrefersDark(): boolean {
  return window.matchMedia('(prefers-color-scheme: dark)').matches;
}

export function applyThemeClass(theme: Theme): void {
  const root = document.documentElement;
  root.classList.remove('light', 'dark');
  root.classList.add(resolveTheme(theme, systemPrefersDark()));
  try {
    window.localStorage.setItem(themeKey, theme);
  } catch {
    // The page has its colours all the same.
  }
}
