import { afterEach, describe, expect, it, vi } from 'vitest';
import { categoryFolder } from '@/actions/download-folders';
import type { Category } from '@/lib/categories/category';
import { expandHome } from '@/lib/home-folder';
import { useCategoriesStore } from '@/stores/categories-store';
import { useSettingsStore } from '@/stores/settings-store';
import { installFakeHost } from '@/testing/fake-host';

const mixtape: Category = {
  id: '7b1e2c3d-4f5a-4b6c-8d7e-9f0a1b2c3d4e',
  name: 'Mixtapes',
  icon: 'music-note',
  color: '#49ab84',
  extensions: ['mp3', 'cue'],
};

afterEach(() => {
  delete window.__CORVANTILE_HOST__;
  useCategoriesStore.getState().resetToDefaults();
});

describe('category folders with a home of /home/ana/', () => {
  const withHome = () => {
    installFakeHost(window).respond('host:path.home', { value: '/home/ana/' });
    useSettingsStore.setState({ settings: { ...useSettingsStore.getState().settings, default_download_path: '' } });
    useCategoriesStore.getState().addCategory(mixtape);
    useCategoriesStore.getState().addCategory({
      ...mixtape,
      id: '8b1e2c3d-4f5a-4b6c-8d7e-9f0a1b2c3d4e',
      name: ' Talks ',
      customPath: '~/Podcasts',
    });
    useCategoriesStore
      .getState()
      .addCategory({ ...mixtape, id: '9b1e2c3d-4f5a-4b6c-8d7e-9f0a1b2c3d4e', customPath: '/srv/mix' });
  };

  it.each([
    [null, '/home/ana/Downloads/Corvantile Downloader'],
    ['00000000-0000-0000-0000-0000000000ff', '/home/ana/Downloads/Corvantile Downloader'],
    ['00000000-0000-0000-0000-000000000002', '/home/ana/Downloads/Corvantile Downloader/Videos'],
    [mixtape.id, '/home/ana/Downloads/Corvantile Downloader/Mixtapes'],
    ['8b1e2c3d-4f5a-4b6c-8d7e-9f0a1b2c3d4e', '/home/ana/Podcasts'],
    ['9b1e2c3d-4f5a-4b6c-8d7e-9f0a1b2c3d4e', '/srv/mix'],
  ])('category %s keeps its files in %s', async (id, expected) => {
    withHome();
    await expect(categoryFolder(id)).resolves.toBe(expected);
  });

  it('joins the stored name untouched, spaces included, under the default folder setting', async () => {
    withHome();
    useSettingsStore.setState({
      settings: { ...useSettingsStore.getState().settings, default_download_path: '/data/dl' },
    });
    useCategoriesStore.getState().updateCategory('8b1e2c3d-4f5a-4b6c-8d7e-9f0a1b2c3d4e', { customPath: undefined });
    await expect(categoryFolder('8b1e2c3d-4f5a-4b6c-8d7e-9f0a1b2c3d4e')).resolves.toBe('/data/dl/ Talks ');
  });

  it('keeps "~" outside the program, and when the home folder cannot be learnt', async () => {
    await expect(expandHome('~/Music')).resolves.toBe('~/Music');
    installFakeHost(window).respond('host:path.home', { error: 'no home' });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await expect(expandHome('~/Music')).resolves.toBe('~/Music');
    expect(errors).toHaveBeenCalledWith('Failed to resolve home dir:', 'no home');
    await expect(expandHome('/tmp/~x')).resolves.toBe('/tmp/~x');
  });
});
