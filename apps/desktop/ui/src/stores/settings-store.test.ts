import { waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { backendSettingsKeys } from '@/lib/contract/records';
import { fakeSettings, installFakeHost, type FakeHostControl } from '@/testing/fake-host';

let fake: FakeHostControl;

async function freshStore() {
  vi.resetModules();
  return (await import('@/stores/settings-store')).useSettingsStore;
}

beforeEach(() => {
  fake = installFakeHost(window);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__CORVANTILE_HOST__;
  vi.useRealTimers();
});

describe('loading', () => {
  it('lays the answer over the defaults, keeps a missing font null and the interface-only keys', async () => {
    const store = await freshStore();
    const { font: _font, ...withoutFont } = { ...fakeSettings, theme: 'dark', language: 'fr' };
    fake.respond('get_settings', { value: { ...withoutFont, font: null } });
    await store.getState().loadFromBackend();
    expect(store.getState()).toMatchObject({ loaded: true, loadSucceeded: true });
    expect(store.getState().settings).toMatchObject({
      theme: 'dark',
      language: 'fr',
      font: null,
      notify_on_complete: true,
    });
  });

  it('after a failed load counts as loaded, keeps the defaults and sends nothing for later changes', async () => {
    const store = await freshStore();
    fake.respond('get_settings', { error: 'Core not initialized' });
    await store.getState().loadFromBackend();
    expect(store.getState()).toMatchObject({ loaded: true, loadSucceeded: false });
    store.getState().setTheme('dark');
    store.getState().updateSettings({ max_retries: 9 });
    await expect(store.getState().saveToBackend()).rejects.toThrow(/not been loaded/);
    await waitFor(() => expect(console.warn).toHaveBeenCalledTimes(2));
    expect(fake.callsOf('update_settings')).toEqual([]);
    expect(store.getState().settings.theme).toBe('dark');
  });
});

describe('saving', () => {
  it('sends the sixteen back-end keys, one save at a time, collapsing the requests made meanwhile into the newest values', async () => {
    const store = await freshStore();
    fake.respond('get_settings', { value: { ...fakeSettings, proxy: { ...fakeSettings.proxy, password: 'hunter2' } } });
    await store.getState().loadFromBackend();
    fake.respondOnce('update_settings', { value: null, delayMs: 60 });
    fake.respondOnce('update_settings', { value: null, delayMs: 5 });

    store.getState().updateSettings({ max_retries: 1 });
    await waitFor(() => expect(fake.callsOf('update_settings')).toHaveLength(1));
    store.getState().updateSettings({ max_retries: 2 });
    store.getState().setTheme('light');
    store.getState().updateSettings({ max_retries: 3, notify_on_error: false });
    expect(fake.callsOf('update_settings')).toHaveLength(1);
    await waitFor(() => expect(fake.callsOf('update_settings')).toHaveLength(2));
    await store.getState().saveToBackend();

    const sent = fake.callsOf('update_settings') as Array<{ settings: Record<string, unknown> }>;
    expect(sent.map((args) => [args.settings.max_retries, args.settings.theme])).toEqual([
      [1, 'system'],
      [3, 'light'],
      [3, 'light'],
    ]);
    expect(Object.keys(sent[0]?.settings ?? {}).sort()).toEqual([...backendSettingsKeys].sort());
    const logged = JSON.stringify(vi.mocked(console.info).mock.calls);
    expect(logged).toContain('"password":"***"');
    expect(logged).not.toContain('hunter2');
  });

  it('keeps the interface-only settings in local storage across a restart', async () => {
    let store = await freshStore();
    store.getState().updateSettings({ notify_on_complete: false, toast_show_info: false });
    expect(JSON.parse(window.localStorage.getItem('corvantile-settings') ?? '')).toMatchObject({
      state: { notify_on_complete: false, toast_show_info: false },
      version: 0,
    });
    store = await freshStore();
    expect(store.getState().settings).toMatchObject({
      notify_on_complete: false,
      toast_show_info: false,
      notify_on_error: true,
    });
  });
});

describe('outside the desktop program', () => {
  it('uses the defaults, counts as loaded and saves nothing', async () => {
    delete window.__CORVANTILE_HOST__;
    const store = await freshStore();
    await store.getState().loadFromBackend();
    expect(store.getState().loaded).toBe(true);
    await expect(store.getState().saveToBackend()).resolves.toBeUndefined();
    expect(store.getState().settings.default_download_path).toBe('~/Downloads/Corvantile Downloader');
  });
});
