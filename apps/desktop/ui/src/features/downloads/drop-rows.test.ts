import { waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Download } from '@/lib/contract/records';
import { installFakeHost } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

const [fixture] = readFixtures('from-backend/commands').get('get_downloads.answer') as Download[];
const music = '00000000-0000-0000-0000-000000000001';

beforeEach(() => {
  installFakeHost(window);
});
afterEach(() => {
  delete window.__CORVANTILE_HOST__;
  vi.clearAllMocks();
});

describe('rows dropped on a category', () => {
  it.each<[string, string | null, string]>([
    [
      'a default category is named as the sidebar shows it, in French',
      null,
      '1 téléchargement(s) déplacé(s) dans la catégorie Musique',
    ],
    ['a renamed default category by its own name', 'Sons', '1 téléchargement(s) déplacé(s) dans la catégorie Sons'],
  ])('%s', async (_case, renamed, said) => {
    vi.resetModules();
    const { i18n } = await import('@/i18n/i18n');
    await i18n.changeLanguage('fr');
    const { useDownloadsStore } = await import('@/stores/downloads-store');
    const { useCategoriesStore } = await import('@/stores/categories-store');
    const { dropRows } = await import('@/features/downloads/drop-rows');
    if (renamed) useCategoriesStore.getState().updateCategory(music, { name: renamed });
    useDownloadsStore.getState().addDownload({ ...(fixture as Download), category_id: null });
    dropRows([(fixture as Download).id], { kind: 'category', key: music });
    await waitFor(() => expect(toasts.success).toHaveBeenCalledWith(said, {}));
  });
});
