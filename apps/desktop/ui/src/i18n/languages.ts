// The interface's languages and fonts, the detection of the user's language, and the one operation that applies
// a language and a font to the page and remembers them.

export const languages = [
  { code: 'en', name: 'English', nativeName: 'English', direction: 'ltr', font: 'system' },
  { code: 'fr', name: 'French', nativeName: 'Français', direction: 'ltr', font: 'system' },
  { code: 'ar', name: 'Arabic', nativeName: 'العربية', direction: 'rtl', font: 'kufi' },
] as const;

export type Language = (typeof languages)[number];
export type LanguageCode = Language['code'];
export type Direction = Language['direction'];

// Inter ships with the interface (src/assets/fonts) and draws Latin text, so the layout is the same on every
// machine; what it lacks falls through to the machine's fonts.
const latinStack =
  "Inter, ui-sans-serif, system-ui, -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, 'Helvetica Neue', Arial, 'Noto Sans', sans-serif, 'Apple Color Emoji', 'Segoe UI Emoji'";

// The key "system" names the Latin font since before it shipped: stored choices keep meaning it.
export const fonts = [
  { key: 'system', label: 'Inter', stack: latinStack },
  { key: 'kufi', label: 'Noto Kufi Arabic', stack: `'Noto Kufi Arabic', ${latinStack}` },
] as const;

export const languageKey = 'corvantile:lang';
export const fontKey = 'corvantile:font';

const english = languages[0];
const entryOf = (code: string) => languages.find((language) => language.code === code);
const primarySubtag = (code: string) => code.split('-')[0] ?? '';

export function detectLanguage(
  preferred: readonly string[] = navigator.languages.length ? navigator.languages : [navigator.language],
): LanguageCode {
  for (const tag of preferred) {
    const entry = entryOf(primarySubtag(tag).toLowerCase());
    if (entry) return entry.code;
  }
  return 'en';
}

export function resolveLanguage(code: string | null | undefined): Language {
  if (!code) return english;
  return entryOf(code) ?? entryOf(primarySubtag(code)) ?? english;
}

export function fontStackFor(key: string | null | undefined): string {
  return fonts.find((font) => font.key === key)?.stack ?? latinStack;
}

function storage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

export function readStoredLanguage(): string {
  try {
    return storage()?.getItem(languageKey) ?? detectLanguage();
  } catch {
    return detectLanguage();
  }
}

export function readStoredFont(): string | null {
  try {
    return storage()?.getItem(fontKey) ?? null;
  } catch {
    return null;
  }
}

export function applyLanguage(code: string, font?: string | null): Language {
  const entry = resolveLanguage(code);
  const root = document.documentElement;
  root.lang = entry.code;
  root.dir = entry.direction;
  root.style.setProperty('--font-sans', fontStackFor(font || entry.font));
  try {
    storage()?.setItem(languageKey, entry.code);
    if (font) storage()?.setItem(fontKey, font);
    else storage()?.removeItem(fontKey);
  } catch {
    // The page has its language all the same.
  }
  return entry;
}

export function directionOf(code: string): Direction {
  return resolveLanguage(code).direction;
}
