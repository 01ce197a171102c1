import { beforeEach, describe, expect, it, vi } from 'vitest';
import { intakePastedUrls } from '@/actions/intake-urls';
import { urlsFromDataTransfer } from '@/lib/data-transfer-urls';
import { takeNewDownloadUrls } from '@/lib/link-intake';
import { useUiStore } from '@/stores/ui-store';

vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

// Links whose characters would end a link in running text: they must reach the dialog whole.
const wholeLinks = [
  'https://x.example/f?a={b}|c',
  'http://[::1]:8080/a.iso',
  'https://x.example/get?files[]=a.zip',
  'https://x.example/p/a^b`c\\d.bin',
];

const roads: Array<[string, (link: string) => readonly string[]]> = [
  [
    'a paste whose transfer carries a uri-list',
    (link) => urlsFromDataTransfer({ getData: (type) => (type === 'text/uri-list' ? `${link}\r\n` : '') }),
  ],
  // A browser's copied link comes as a uri-list and as plain text, where running text would cut it short.
  [
    'a paste of a uri-list and the same link as text',
    (link) =>
      urlsFromDataTransfer({
        getData: (type) => (type === 'text/uri-list' ? `${link}\r\n` : type === 'text/plain' ? link : ''),
      }),
  ],
  ['a link the program hands over in an event', (link) => [link]],
];

beforeEach(() => {
  takeNewDownloadUrls();
  useUiStore.setState({ showNewDownloadDialog: false, showBatchImportDialog: false });
});

describe('pasted and handed-over links', () => {
  describe.each(roads)('through %s', (_road, linksOf) => {
    it.each(wholeLinks)('%s reaches the new-download dialog unchanged', (link) => {
      intakePastedUrls(linksOf(link));
      expect(takeNewDownloadUrls()).toEqual([link]);
      expect(useUiStore.getState().showNewDownloadDialog).toBe(true);
    });
  });

  it('still leaves out what is no web link', () => {
    intakePastedUrls(['ftp://x.example/a', 'HTTPS://x.example/b', 'http://www.w3.org/2000/svg']);
    expect(takeNewDownloadUrls()).toEqual([]);
    expect(useUiStore.getState()).toMatchObject({ showNewDownloadDialog: false, showBatchImportDialog: false });
  });
});
