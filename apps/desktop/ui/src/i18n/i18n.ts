import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import { readStoredLanguage } from '@/i18n/languages';
import ar from '@/i18n/locales/ar.json';
import en from '@/i18n/locales/en.json';
import fr from '@/i18n/locales/fr.json';

export const i18n = i18next.createInstance();

void i18n.use(initReactI18next).init({
  resources: { en: { translation: en }, fr: { translation: fr }, ar: { translation: ar } },
  lng: readStoredLanguage(),
  fallbackLng: 'en',
  // Texts are rendered as text, never as markup: values go in as they are.
  interpolation: { escapeValue: false },
  returnNull: false,
  initAsync: false,
});
