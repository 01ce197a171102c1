import i18next, { type BackendModule, type ResourceKey } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { readStoredLanguage } from '@/i18n/languages';
import { setFormatLanguage, type UnitTexts } from '@/utils/format';
import en from '@/i18n/locales/en.json';

// English, the fallback, ships with the start-up script; the other catalogues are loaded when their language is
// first chosen (at start, before the first render, when it is the stored one).
const otherCatalogues: Record<string, () => Promise<{ default: ResourceKey }>> = {
  fr: () => import('@/i18n/locales/fr.json'),
  ar: () => import('@/i18n/locales/ar.json'),
};

const catalogueLoader: BackendModule = {
  type: 'backend',
  init: () => undefined,
  read(language, _namespace, callback) {
    const load = otherCatalogues[language];
    if (!load) {
      callback(null, {});
      return;
    }
    load().then(
      (catalogue) => callback(null, catalogue.default),
      (error: unknown) => callback(error instanceof Error ? error : new Error(String(error)), null),
    );
  },
};

export const i18n = i18next.createInstance();
// Numbers, durations, dates, sizes and the order of names follow the language. The event comes once the
// language's catalogue is in; one that failed to load leaves the English units.
i18n.on('languageChanged', (language: string) => {
  const units = i18n.getResource(language, 'translation', 'units') as UnitTexts | undefined;
  setFormatLanguage(language, units ?? en.units);
});

// Settles once the stored language's catalogue is in.
export const i18nReady = i18n
  .use(catalogueLoader)
  .use(initReactI18next)
  .init({
    resources: { en: { translation: en } },
    partialBundledLanguages: true,
    lng: readStoredLanguage(),
    fallbackLng: 'en',
    // Texts are rendered as text, never as markup: values go in as they are.
    interpolation: { escapeValue: false },
    returnNull: false,
    initAsync: false,
  })
  .then(
    () => undefined,
    () => undefined,
  );
