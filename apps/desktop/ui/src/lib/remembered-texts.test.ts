import i18next from 'i18next';
import { describe, expect, it, vi } from 'vitest';
import { rememberTexts } from '@/lib/remembered-texts';

async function instance() {
  const i18n = i18next.createInstance();
  await i18n.init({
    lng: 'en',
    fallbackLng: 'en',
    interpolation: { escapeValue: false },
    resources: {
      en: {
        translation: {
          pause: 'Pause',
          selected: '{{n}} selected',
          files_one: '{{count}} file',
          files_other: '{{count}} files',
        },
      },
    },
  });
  return i18n;
}

describe('rememberTexts', () => {
  it('gives the same texts as i18next, looking a plain key up once', async () => {
    const i18n = await instance();
    const lookUp = vi.fn(i18n.t.bind(i18n));
    const t = rememberTexts(lookUp as unknown as typeof i18n.t);
    const asked: Array<[string, Record<string, number>?]> = [
      ['pause'],
      ['pause'],
      ['selected', { n: 2 }],
      ['selected', { n: 3 }],
      ['files', { count: 1 }],
      ['files', { count: 4 }],
      ['missing.key'],
    ];
    const answers = asked.map(([key, options]) => (options ? t(key as never, options) : t(key as never)));
    expect(answers).toEqual(['Pause', 'Pause', '2 selected', '3 selected', '1 file', '4 files', 'missing.key']);
    expect(lookUp.mock.calls.filter(([key]) => key === 'pause')).toHaveLength(1);
    expect(lookUp.mock.calls.filter(([key]) => key === 'selected')).toHaveLength(2);
  });
});
