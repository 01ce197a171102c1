import { describe, expect, it, vi } from 'vitest';

async function freshStore() {
  vi.resetModules();
  return (await import('@/stores/batch-import-store')).useBatchImportStore;
}

describe('the batch-import preferences', () => {
  it.each<[string, string | null, { hideHtmlPages: boolean; startImmediately: boolean }]>([
    ['nothing stored gives both off', null, { hideHtmlPages: false, startImmediately: false }],
    [
      'a stored value is read at start',
      '{"state":{"hideHtmlPages":true,"startImmediately":false},"version":0}',
      { hideHtmlPages: true, startImmediately: false },
    ],
    ['an unreadable value leaves the defaults', '{"state":', { hideHtmlPages: false, startImmediately: false }],
    [
      'another version leaves the defaults',
      '{"state":{"hideHtmlPages":true,"startImmediately":true},"version":1}',
      { hideHtmlPages: false, startImmediately: false },
    ],
  ])('%s', async (_case, stored, expected) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    if (stored !== null) window.localStorage.setItem('corvantile-batch-import', stored);
    expect((await freshStore()).getState()).toMatchObject(expected);
  });

  it('every change is written with exactly both keys', async () => {
    const store = await freshStore();
    store.getState().setStartImmediately(true);
    expect(JSON.parse(window.localStorage.getItem('corvantile-batch-import') ?? '')).toEqual({
      state: { hideHtmlPages: false, startImmediately: true },
      version: 0,
    });
  });
});
