import { i18nReady } from '@/i18n/i18n';
import { applyLanguage, readStoredFont, readStoredLanguage } from '@/i18n/languages';
import { useCategoriesStore } from '@/stores/categories-store';
import { useDownloadsStore } from '@/stores/downloads-store';
import { useQueuesStore } from '@/stores/queues-store';

// Restores what the first render shows: the cached lists (read while the stores are created), the language (its
// catalogue loaded) and font. The first render waits for it, for at most `limitMs`.
export async function restoreBeforeFirstRender(limitMs = 2000): Promise<void> {
  const restore = Promise.resolve()
    .then(() => {
      useDownloadsStore.getState();
      useQueuesStore.getState();
      useCategoriesStore.getState();
      applyLanguage(readStoredLanguage(), readStoredFont());
    })
    .then(() => i18nReady);
  await Promise.race([restore, new Promise((resolve) => setTimeout(resolve, limitMs))]);
}
