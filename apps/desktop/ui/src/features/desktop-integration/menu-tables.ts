import type { TFunction } from 'i18next';
import type { Queue } from '@/lib/contract/records';
import type { MenuEntry } from '@/lib/host/host-operations';
import { productName } from '@/lib/app-config';
import { menuAccelerator, windowChords } from '@/lib/key-chords';

type Submenu = { text: string; items: MenuEntry[] };

// A name of another script keeps its words together and in place inside a text (Latin inside Arabic, Arabic inside
// French) when it is isolated: first-strong isolate ... pop directional isolate, which Pango honours.
export const isolated = (name: string): string => `\u2068${name}\u2069`;

// The menus' and the tray's texts name the product in Latin letters in every language.
export function isolateProductName(text: string): string {
  return text.replaceAll(productName, isolated(productName));
}

const item = (id: string, rawText: string, accelerator?: string, enabled = true): MenuEntry => {
  const text = isolateProductName(rawText);
  return accelerator === undefined
    ? { kind: 'item', id, text, enabled }
    : { kind: 'item', id, text, accelerator, enabled };
};
// Every accelerator a menu shows is a window shortcut: the page acts on it, the native menus only show it.
const chords = {
  newDownload: menuAccelerator(windowChords.newDownload),
  batchImport: menuAccelerator(windowChords.batchImportMenu),
  settings: menuAccelerator(windowChords.settings),
  quit: menuAccelerator(windowChords.quit),
  exportDownloads: menuAccelerator(windowChords.exportDownloads),
  importDownloads: menuAccelerator(windowChords.importDownloads),
  toggleSidebar: menuAccelerator(windowChords.toggleSidebar),
};
const separator: MenuEntry = { kind: 'separator' };
const standard = (role: Extract<MenuEntry, { kind: 'standard' }>['role']): MenuEntry => ({ kind: 'standard', role });

export const queueItemPrefix = 'queue-';

// The tray icon's menu, in the language `t` speaks.
export function buildTrayMenu(t: TFunction): MenuEntry[] {
  return [
    item('new-download', t('menu.newDownload'), chords.newDownload),
    item('batch-import', t('contextMenu.batchImport'), chords.batchImport),
    separator,
    item('show-window', t('tray.showWindow')),
    separator,
    item('settings', t('settings.title'), chords.settings),
    separator,
    item('quit', t('tray.quit'), chords.quit),
  ];
}

// The queues as they are now: a later queue shows up at the next build. The stored name is shown, also for the
// default queue.
export function buildQueuesMenu(t: TFunction, queues: Iterable<Queue>): MenuEntry[] {
  const starts = [...queues].map((queue) =>
    item(`${queueItemPrefix}${queue.id}`, t('appMenu.startQueue', { name: isolated(queue.name) })),
  );
  return [
    item('manage-queues', t('appMenu.manageQueues')),
    separator,
    ...(starts.length > 0 ? starts : [item('no-queues', t('appMenu.noQueues'), undefined, false)]),
  ];
}

// The menu bar's seven submenus. The first one carries the program's name untranslated.
export function buildAppMenu(t: TFunction, queues: Iterable<Queue>): Submenu[] {
  return [
    {
      text: 'Corvantile Downloader',
      items: [
        item('about', t('appMenu.about')),
        separator,
        item('settings', t('appMenu.settings'), chords.settings),
        separator,
        standard('services'),
        separator,
        standard('hide'),
        standard('hide_others'),
        standard('show_all'),
        separator,
        standard('quit'),
      ],
    },
    {
      text: t('appMenu.file'),
      items: [
        item('new-download', t('menu.newDownload'), chords.newDownload),
        item('batch-import', t('appMenu.batchImport'), chords.batchImport),
        separator,
        item('export-downloads', t('appMenu.exportDownloads'), chords.exportDownloads),
        item('import-downloads', t('appMenu.importDownloads'), chords.importDownloads),
        separator,
        standard('close_window'),
      ],
    },
    {
      text: t('appMenu.edit'),
      items: [
        standard('undo'),
        standard('redo'),
        separator,
        standard('cut'),
        standard('copy'),
        standard('paste'),
        standard('select_all'),
      ],
    },
    { text: t('menu.queues'), items: buildQueuesMenu(t, queues) },
    {
      text: t('appMenu.view'),
      items: [
        item('toggle-sidebar', t('appMenu.toggleSidebar'), chords.toggleSidebar),
        separator,
        standard('fullscreen'),
      ],
    },
    {
      text: t('appMenu.window'),
      items: [
        standard('minimize'),
        standard('maximize'),
        separator,
        item('minimize-to-tray', t('appMenu.minimizeToTray')),
      ],
    },
    { text: t('appMenu.help'), items: [item('website', t('appMenu.website')), item('contact', t('appMenu.contact'))] },
  ];
}
