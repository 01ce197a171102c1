import { act, render, screen, waitFor } from '@testing-library/react';
import { Toaster } from 'sonner';
import { afterEach, expect, it } from 'vitest';
import { showStartNotice } from '@/app/start-notice';
import { i18n, i18nReady } from '@/i18n/i18n';
import { installFakeHost } from '@/testing/fake-host';

const kept = '/home/ana/.local/share/com.corvantile.downloader/downloads.db.damaged-20261217T125500Z';

afterEach(() => {
  window.sessionStorage.clear();
  Reflect.deleteProperty(window, '__CORVANTILE_HOST__');
  Reflect.deleteProperty(window, '__CORVANTILE_FAKE__');
});

it('the start-up notice names the kept database once, also when the page starts again in the same run', async () => {
  await i18nReady;
  const fake = installFakeHost(window);
  const { container } = render(<Toaster />);
  await act(() => showStartNotice()); // nothing to tell
  expect(container.querySelectorAll('[data-sonner-toast]')).toHaveLength(0);

  fake.respond('get_start_notice', { value: { damaged_database_kept_as: kept } });
  await act(() => showStartNotice());
  await act(() => showStartNotice()); // a reload asks again
  const text = i18n.t('toasts.damagedDatabaseKept', { path: kept });
  expect(text).toContain(kept);
  await waitFor(() => expect(screen.getAllByText(text)).toHaveLength(1));
  expect(fake.callsOf('get_start_notice')).toHaveLength(3);
});
