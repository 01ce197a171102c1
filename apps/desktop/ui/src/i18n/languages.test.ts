import { afterEach, describe, expect, it } from 'vitest';
import { applyLanguage, detectLanguage, fontKey, languageKey, resolveLanguage } from '@/i18n/languages';
import { i18n } from '@/i18n/i18n';

afterEach(() => {
  void i18n.changeLanguage('en');
});

describe('languages', () => {
  it.each<[string[], string]>([
    [['fr-CA', 'en-US'], 'fr'],
    [['de-DE', 'ar-EG'], 'ar'],
    [['de'], 'en'],
    [[], 'en'],
    [['AR'], 'ar'],
  ])('detects %j as %s', (preferred, code) => {
    expect(detectLanguage(preferred)).toBe(code);
  });

  it.each<[string | null, string]>([
    ['fr-CA', 'fr'],
    ['pt-BR', 'en'],
    ['', 'en'],
    [null, 'en'],
    ['ar', 'ar'],
  ])('resolves %j to %s', (code, resolved) => {
    expect(resolveLanguage(code).code).toBe(resolved);
  });

  it.each<[string, string | null, { lang: string; dir: string; stack: RegExp; storedFont: string | null }]>([
    ['ar', null, { lang: 'ar', dir: 'rtl', stack: /^'Noto Kufi Arabic'/, storedFont: null }],
    ['ar', 'system', { lang: 'ar', dir: 'rtl', stack: /^Inter, ui-sans-serif/, storedFont: 'system' }],
    ['fr', null, { lang: 'fr', dir: 'ltr', stack: /^Inter, ui-sans-serif/, storedFont: null }],
    ['pt-BR', null, { lang: 'en', dir: 'ltr', stack: /^Inter, ui-sans-serif/, storedFont: null }],
  ])('applies %s with the font %j to the page and remembers it', (code, font, expected) => {
    window.localStorage.setItem(fontKey, 'kufi');
    applyLanguage(code, font);
    const root = document.documentElement;
    expect([root.lang, root.dir]).toEqual([expected.lang, expected.dir]);
    expect(root.style.getPropertyValue('--font-sans')).toMatch(expected.stack);
    expect(window.localStorage.getItem(languageKey)).toBe(expected.lang);
    expect(window.localStorage.getItem(fontKey)).toBe(expected.storedFont);
  });

  it('fills placeholders with numbers and markup as they are, keeping "(s)"', async () => {
    expect(i18n.t('bulkDelete.title', { n: 1 })).toBe('Remove 1 download(s)');
    expect(i18n.t('toasts.downloadCompletedNamed', { filename: '<b>x</b>.iso' })).toBe(
      'Download complete: <b>x</b>.iso',
    );
    await i18n.changeLanguage('fr');
    expect(i18n.t('toasts.bulkRemoved', { n: 3 })).toBe('3 téléchargement(s) retiré(s)');
  });
});

describe('counted texts', () => {
  it.each<[string, Array<[number, string]>]>([
    [
      'en',
      [
        [1, '1 download complete'],
        [12, '12 downloads complete'],
      ],
    ],
    [
      'fr',
      [
        [1, '1 téléchargement terminé'],
        [12, '12 téléchargements terminés'],
        [1000000, '1000000 de téléchargements terminés'],
      ],
    ],
    [
      'ar',
      [
        [0, 'لم يكتمل أي تنزيل'],
        [1, 'اكتمل تنزيل واحد'],
        [2, 'اكتمل تنزيلان'],
        [3, 'اكتملت 3 تنزيلات'],
        [12, 'اكتمل 12 تنزيلًا'],
        [200, 'اكتمل 200 تنزيل'],
      ],
    ],
  ])('take the plural form of %s for each count', async (language, cases) => {
    await i18n.changeLanguage(language);
    expect(cases.map(([count]) => [count, i18n.t('bulk.downloadsCompleted', { count })])).toEqual(cases);
  });
});
