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
]);

describe('the catalogue', () => {
  it('has 673 keys in 37 sections of the stated sizes', () => {
    const sizes = Object.fromEntries(
      Object.entries(en).map(([section, tree]) => [section, flatten(tree as Tree).size]),
    );
    expect(sizes).toEqual({
      about: 9,
      appMenu: 17,
      batchImport: 27,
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
      backendErrors: 8,
      bulk: 3,
      newDownload: 31,
      notifications: 6,
      queueDialog: 46,
      queues: 9,
      settings: 146,
      shell: 10,
      sidebar: 6,
      sort: 7,
      status: 8,
      toasts: 79,
      toolbar: 3,
      tray: 3,
      update: 17,
      welcome: 5,
      queueManager: 3,
    });
    expect(catalogues.en.size).toBe(673);
  });

  it.each(['fr', 'ar'] as const)(
    '%s has the same keys and placeholders, every text filled and translated',
    (language) => {
      const catalogue = catalogues[language];
      expect([...catalogue.keys()]).toEqual([...catalogues.en.keys()]);
      const problems: string[] = [];
      for (const [key, english] of catalogues.en) {
        const text = catalogue.get(key) ?? '';
        if (!text.trim()) problems.push(`${key}: empty`);
        if (placeholders(text).join() !== placeholders(english).join()) problems.push(`${key}: placeholders`);
        if (text === english && !sameEverywhere.has(key) && !/^[\d\s:.%/-]*$/.test(text))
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
