import { describe, expect, it } from 'vitest';
import ar from '@/i18n/locales/ar.json';
import en from '@/i18n/locales/en.json';
import fr from '@/i18n/locales/fr.json';

type Tree = { [key: string]: string | Tree };

function flatten(tree: Tree, prefix = ''): Map<string, string> {
  const flat = new Map<string, string>();
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === 'string') flat.set(path, value);
    else for (const [inner, text] of flatten(value, path)) flat.set(inner, text);
  }
  return flat;
}

const catalogues = { en: flatten(en), fr: flatten(fr), ar: flatten(ar) };
const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((match) => match[1]).sort();

// A counted text has one key per plural form of its language (`name_one`, `name_other`, and Arabic's six).
const pluralForm = /_(zero|one|two|few|many|other)$/;
const baseKeys = (catalogue: Map<string, string>) => [
  ...new Set([...catalogue.keys()].map((k) => k.replace(pluralForm, ''))),
];
function formsOf(catalogue: Map<string, string>, base: string): string[] {
  return [...catalogue.keys()]
    .filter((key) => key.replace(pluralForm, '') === base && key !== base)
    .map((key) => key.slice(base.length + 1));
}

// Texts that stay as they are in every language: names, units and examples.
const sameEverywhere = new Set([
  'newDownload.urlPlaceholder',
  'settings.bypassProxyPlaceholder',
  'settings.proxyExamplePlaceholder',
  'settings.tabs.proxy',
  'settings.proxyConfiguration',
  'settings.tabs.extensions',
  'settings.tabs.notifications',
  'devConsole.console',
  'downloadInfo.segmentN',
  'downloadInfo.segmentsCount',
  'defaultNames.documents',
  'defaultNames.images',
  'defaultNames.archives',
  'sort.date',
  'about.contact',
  'about.version',
  'update.statusIdle',
  'newDownload.url',
  'queueDialog.timePicker.minutes',
  'units.perSecond',
]);

describe('the catalogue', () => {
  it('has 697 keys in 39 sections of the stated sizes', () => {
    const sizes = Object.fromEntries(
      Object.entries(en).map(([section, tree]) => [section, flatten(tree as Tree).size]),
    );
    expect(sizes).toEqual({
      about: 9,
      appMenu: 17,
      batchImport: 27,
      browserServer: 5,
      bulkDelete: 7,
      categories: 4,
      categoryDialog: 66,
      common: 17,
      contextMenu: 3,
      credentialPrompt: 13,
      defaultNames: 7,
      deleteDialog: 10,
      devConsole: 16,
      dnd: 2,
      downloadInfo: 19,
      downloadItem: 25,
      downloads: 3,
      dropZone: 4,
      filterBar: 6,
      filters: 6,
      menu: 22,
      backendErrors: 17,
      bulk: 6,
      newDownload: 31,
      notifications: 6,
      queueDialog: 46,
      queues: 9,
      settings: 146,
      shell: 10,
      sidebar: 6,
      sort: 7,
      status: 8,
      toasts: 80,
      toolbar: 3,
      tray: 3,
      update: 17,
      welcome: 5,
      queueManager: 3,
      units: 6,
    });
    expect(catalogues.en.size).toBe(697);
  });

  it.each(['fr', 'ar'] as const)(
    '%s has the same keys and placeholders, every text filled and translated',
    (language) => {
      const catalogue = catalogues[language];
      expect(baseKeys(catalogue)).toEqual(baseKeys(catalogues.en));
      const problems: string[] = [];
      const rules = new Intl.PluralRules(language).resolvedOptions().pluralCategories;
      for (const base of baseKeys(catalogues.en)) {
        const forms = formsOf(catalogue, base);
        if (forms.length > 0 && forms.sort().join() !== [...rules].sort().join())
          problems.push(`${base}: plural forms`);
      }
      for (const [key, text] of catalogue) {
        const base = key.replace(pluralForm, '');
        const counted = key !== base;
        const english = catalogues.en.get(counted ? `${base}_other` : key) ?? '';
        if (!text.trim()) problems.push(`${key}: empty`);
        // A form for one number (Arabic's one and two) may say the number in words.
        const expected = placeholders(english).filter(
          (name) => !(counted && name === 'count' && !text.includes('{{count}}')),
        );
        if (placeholders(text).join() !== expected.join()) problems.push(`${key}: placeholders`);
        if (text === catalogues.en.get(key) && !sameEverywhere.has(key) && !/^[\d\s:.%/-]*$/.test(text))
          problems.push(`${key}: untranslated`);
      }
      expect(problems).toEqual([]);
    },
  );

  it('has no empty English text and a status word for every status', () => {
    expect([...catalogues.en].filter(([, text]) => !text.trim())).toEqual([]);
    for (const status of [
      'pending',
      'downloading',
      'paused',
      'completed',
      'failed',
      'queued',
      'cancelled',
      'deleted',
    ]) {
      expect(catalogues.en.get(`status.${status}`)).toBeTruthy();
    }
  });
});
