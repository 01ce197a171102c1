import { renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import ar from '@/i18n/locales/ar.json';
import en from '@/i18n/locales/en.json';
import fr from '@/i18n/locales/fr.json';
import type { Download, Queue } from '@/lib/contract/records';
import type { MenuEntry } from '@/lib/host/host-operations';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';

vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

const catalogues = { en, fr, ar } as const;
type Language = keyof typeof catalogues;
const text = (language: Language, key: string) =>
  key
    .split('.')
    .reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], catalogues[language]) as string;

const nightly: Queue = {
  id: '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30',
  name: 'Nightly',
  color: '#4f7cff',
  icon: null,
  max_concurrent: 2,
  speed_limit: null,
  segment_count: null,
  schedule: null,
  post_action: 'none',
  created_at: '2024-05-01T09:30:00Z',
};

let fake: FakeHostControl;
let info: Mock<(...args: unknown[]) => void>;
let error: Mock<(...args: unknown[]) => void>;

// A fresh page: every module, and so every page-life value, starts anew; the fake program stays.
async function page(language: Language = 'en') {
  vi.resetModules();
  const { i18n } = await import('@/i18n/i18n');
  await i18n.changeLanguage(language);
  (await import('@/lib/host/host')).host().ready();
  return {
    i18n,
    tables: await import('@/features/desktop-integration/menu-tables'),
    tray: await import('@/features/desktop-integration/tray'),
    appMenu: await import('@/features/desktop-integration/app-menu'),
    window: await import('@/features/desktop-integration/main-window'),
    menus: await import('@/features/desktop-integration/menu-actions'),
    ui: (await import('@/stores/ui-store')).useUiStore,
    queues: (await import('@/stores/queues-store')).useQueuesStore,
    downloads: (await import('@/stores/downloads-store')).useDownloadsStore,
  };
}

const settle = async () => {
  for (let turn = 0; turn < 50; turn += 1) await Promise.resolve();
};

// A menu text as it reads, without the isolates around names (checked on their own below).
const shown = (text: string) => text.replace(/[\u2068\u2069]/g, '');

// One line per entry: "id | text | accelerator", "—" for a separator, "[role]" for the system's items.
function lines(entries: readonly MenuEntry[]): string[] {
  return entries.map((entry) => {
    if (entry.kind === 'separator') return '—';
    if (entry.kind === 'standard') return `[${entry.role}]`;
    if (entry.kind === 'submenu') return `${entry.text} >`;
    return [entry.id, shown(entry.text), entry.accelerator ?? '', entry.enabled ? '' : 'disabled']
      .join(' | ')
      .replace(/( \| )+$/, '');
  });
}

beforeEach(() => {
  fake = installFakeHost(window);
  info = vi.fn();
  error = vi.fn();
  vi.spyOn(console, 'info').mockImplementation(info);
  vi.spyOn(console, 'error').mockImplementation(error);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'debug').mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__CORVANTILE_HOST__;
  vi.useRealTimers();
});

describe('menu tables', () => {
  it('builds the tray menu and the seven submenus of the menu bar in English', async () => {
    const { tables, i18n } = await page('en');
    expect(lines(tables.buildTrayMenu(i18n.getFixedT('en')))).toEqual([
      'new-download | New download | CmdOrCtrl+N',
      'batch-import | Batch import | CmdOrCtrl+Shift+N',
      '—',
      'show-window | Show Corvantile Downloader',
      '—',
      'settings | Settings | CmdOrCtrl+,',
      '—',
      'quit | Quit Corvantile Downloader | CmdOrCtrl+Q',
    ]);
    const submenus = tables.buildAppMenu(i18n.getFixedT('en'), [nightly]);
    expect(submenus.map((submenu) => [submenu.text, lines(submenu.items)])).toEqual([
      [
        'Corvantile Downloader',
        [
          'about | About Corvantile Downloader',
          '—',
          'settings | Settings… | CmdOrCtrl+,',
          '—',
          '[services]',
          '—',
          '[hide]',
          '[hide_others]',
          '[show_all]',
          '—',
          '[quit]',
        ],
      ],
      [
        'File',
        [
          'new-download | New download | CmdOrCtrl+N',
          'batch-import | Batch import… | CmdOrCtrl+Shift+N',
          '—',
          'export-downloads | Export downloads… | CmdOrCtrl+E',
          'import-downloads | Import downloads… | CmdOrCtrl+I',
          '—',
          '[close_window]',
        ],
      ],
      ['Edit', ['[undo]', '[redo]', '—', '[cut]', '[copy]', '[paste]', '[select_all]']],
      ['Queues', ['manage-queues | Manage queues…', '—', `queue-${nightly.id} | Start: Nightly`]],
      ['View', ['toggle-sidebar | Show or hide sidebar | CmdOrCtrl+B', '—', '[fullscreen]']],
      ['Window', ['[minimize]', '[maximize]', '—', 'minimize-to-tray | Minimize to tray']],
      ['Help', ['website | Visit website', 'contact | Contact Corvantile']],
    ]);
  });

  // Ids, accelerators and the system's items are the English ones; each text is its key's in the language.
  const trayKeys = ['menu.newDownload', 'contextMenu.batchImport', 'tray.showWindow', 'settings.title', 'tray.quit'];
  const barKeys = [
    [null, ['appMenu.about', 'appMenu.settings']],
    ['appMenu.file', ['menu.newDownload', 'appMenu.batchImport', 'appMenu.exportDownloads', 'appMenu.importDownloads']],
    ['appMenu.edit', []],
    ['menu.queues', ['appMenu.manageQueues', 'appMenu.noQueues']],
    ['appMenu.view', ['appMenu.toggleSidebar']],
    ['appMenu.window', ['appMenu.minimizeToTray']],
    ['appMenu.help', ['appMenu.website', 'appMenu.contact']],
  ] as const;
  const shape = (entries: readonly MenuEntry[]) =>
    entries.map((entry) => (entry.kind === 'item' ? { ...entry, text: undefined } : entry));
  const texts = (entries: readonly MenuEntry[]) =>
    entries.flatMap((entry) => (entry.kind === 'item' ? [shown(entry.text)] : []));

  it.each<Language>(['en', 'fr', 'ar'])(
    'reads the %s catalogue for every text, with no queue in the store',
    async (language) => {
      // A catalogue other than English is loaded when its language is chosen.
      const { tables, i18n } = await page(language);
      const t = i18n.getFixedT(language);
      const englishT = i18n.getFixedT('en');
      expect(texts(tables.buildTrayMenu(t))).toEqual(trayKeys.map((key) => text(language, key)));
      expect(shape(tables.buildTrayMenu(t))).toEqual(shape(tables.buildTrayMenu(englishT)));
      const bar = tables.buildAppMenu(t, []);
      expect(bar.map((submenu) => submenu.text)).toEqual(
        barKeys.map(([title]) => (title === null ? 'Corvantile Downloader' : text(language, title))),
      );
      expect(bar.map((submenu) => texts(submenu.items))).toEqual(
        barKeys.map(([, keys]) => keys.map((key) => text(language, key))),
      );
      expect(bar.map((submenu) => shape(submenu.items))).toEqual(
        tables.buildAppMenu(englishT, []).map((submenu) => shape(submenu.items)),
      );
      expect(bar[3]?.items[2]).toEqual({
        kind: 'item',
        id: 'no-queues',
        text: text(language, 'appMenu.noQueues'),
        enabled: false,
      });
    },
  );

  it('isolates the Latin product name and the queue names, so that an Arabic menu keeps its words in order', async () => {
    const { tables, i18n } = await page('ar');
    const t = i18n.getFixedT('ar');
    const items = (entries: readonly MenuEntry[]) =>
      Object.fromEntries(entries.flatMap((entry) => (entry.kind === 'item' ? [[entry.id, entry.text]] : [])));
    expect(items(tables.buildTrayMenu(t))).toMatchObject({
      'show-window': 'إظهار \u2068Corvantile Downloader\u2069',
      quit: 'إنهاء \u2068Corvantile Downloader\u2069',
      settings: 'الإعدادات',
    });
    expect(items(tables.buildAppMenu(t, [nightly])[0]?.items ?? [])).toMatchObject({
      about: 'حول \u2068Corvantile Downloader\u2069',
    });
    expect(items(tables.buildQueuesMenu(t, [nightly]))[`queue-${nightly.id}`]).toContain('\u2068Nightly\u2069');
  });

  it('lists the queues in store order under their stored names, the default queue untranslated', async () => {
    const { tables, i18n, queues } = await page('fr');
    queues.getState().addQueue(nightly);
    expect(lines(tables.buildQueuesMenu(i18n.getFixedT('fr'), queues.getState().queues.values()))).toEqual([
      'manage-queues | Gérer les files…',
      '—',
      'queue-00000000-0000-0000-0000-000000000000 | Démarrer : Default',
      `queue-${nightly.id} | Démarrer : Nightly`,
    ]);
  });
});

const pngHeader = (base64: string) => {
  const bytes = Uint8Array.from(atob(base64), (character) => character.charCodeAt(0));
  const view = new DataView(bytes.buffer);
  return {
    signature: [...bytes.slice(0, 8)],
    width: view.getUint32(16),
    height: view.getUint32(20),
    colourType: bytes[25],
  };
};

describe('tray icon', () => {
  it('is created once per page with the mark, the tooltip and the menu of the language of the moment', async () => {
    const { tray } = await page('fr');
    await tray.setupTray();
    await tray.setupTray();
    expect(fake.calls.map((call) => call.command)).toEqual(['host:tray.exists', 'host:tray.create']);
    const [created] = fake.callsOf('host:tray.create') as Array<{
      id: string;
      icon_png: string;
      tooltip: string;
      menu: MenuEntry[];
    }>;
    expect(created).toMatchObject({
      id: 'corvantile-tray',
      tooltip: '\u2068Corvantile Downloader\u2069 – gestionnaire de téléchargements',
    });
    expect(lines(created?.menu ?? [])[0]).toBe('new-download | Nouveau téléchargement | CmdOrCtrl+N');
    // An 8-bit RGBA PNG, 32 by 32.
    expect(pngHeader(created?.icon_png ?? '')).toEqual({
      signature: [137, 80, 78, 71, 13, 10, 26, 10],
      width: 32,
      height: 32,
      colourType: 6,
    });
    expect(info.mock.calls.map(([line]) => line)).toEqual([
      'System tray initialized successfully',
      'System tray already initialized in this session',
    ]);
  });

  it('is adopted by a reloaded page, which gives it a fresh menu and leaves image and tooltip alone', async () => {
    fake.respond('host:tray.exists', (args) => ({ value: (args as { id: string }).id === 'corvantile-tray' }));
    const { tray, i18n } = await page('en');
    await tray.setupTray();
    expect(fake.callsOf('host:tray.create')).toEqual([]);
    expect(info).toHaveBeenCalledWith('Found existing tray icon, reusing it');
    await i18n.changeLanguage('ar');
    await tray.refreshTrayMenu();
    const menus = (fake.callsOf('host:tray.set_menu') as Array<{ id: string; menu: MenuEntry[] }>).map(
      ({ id, menu }) => [id, texts(menu).at(-1)],
    );
    expect(menus).toEqual([
      ['corvantile-tray', 'Quit Corvantile Downloader'],
      ['corvantile-tray', 'إنهاء Corvantile Downloader'],
    ]);
    expect(fake.callsOf('host:tray.set_menu').map((args) => (args as { direction: string }).direction)).toEqual([
      'ltr',
      'rtl',
    ]);
  });

  it('is made in Arabic reading right to left, its tooltip with the product name isolated', async () => {
    const { tray } = await page('ar');
    await tray.setupTray();
    expect(fake.callsOf('host:tray.create')).toEqual([
      expect.objectContaining({ tooltip: '\u2068Corvantile Downloader\u2069 – مدير التنزيلات', direction: 'rtl' }),
    ]);
  });

  it('leaves the program without a tray when it cannot be made, and then has no menu to refresh', async () => {
    fake.respond('host:tray.create', { error: 'no status notifier host' });
    const { tray } = await page();
    await tray.setupTray();
    await tray.refreshTrayMenu();
    expect(error).toHaveBeenCalledWith('Failed to initialize system tray:', 'no status notifier host');
    expect(fake.callsOf('host:tray.set_menu')).toEqual([]);
    // Not marked initialised: a later attempt tries again.
    fake.respond('host:tray.create', { value: null });
    await tray.setupTray();
    expect(fake.callsOf('host:tray.create')).toHaveLength(2);
  });

  const texts = (entries: readonly MenuEntry[]) =>
    entries.flatMap((entry) => (entry.kind === 'item' ? [shown(entry.text)] : []));
});

describe('window', () => {
  it('is shown, unminimised and focused in turn; a failed step skips the rest', async () => {
    const { window: mainWindow } = await page();
    await mainWindow.showMainWindow();
    fake.respondOnce('host:window.unminimize', { error: 'gone' });
    await mainWindow.showMainWindow();
    expect(fake.calls.map((call) => call.command)).toEqual([
      'host:window.show',
      'host:window.unminimize',
      'host:window.set_focus',
      'host:window.show',
      'host:window.unminimize',
    ]);
    expect(error).toHaveBeenCalledWith('Failed to show main window:', 'gone');
  });

  it('hides on every close request once intercepted', async () => {
    const { window: mainWindow } = await page();
    await mainWindow.interceptWindowClose();
    expect(info).toHaveBeenCalledWith('Window close handler set up - will minimize to tray');
    fake.emit('window-close-requested', null);
    fake.emit('window-close-requested', null);
    await settle();
    expect(fake.calls.map((call) => call.command)).toEqual([
      'host:window.intercept_close',
      'host:window.hide',
      'host:window.hide',
    ]);
  });

  it('quits with status 0 on a close request while minimize_to_tray is off, and hides again once it is on', async () => {
    const { window: mainWindow } = await page();
    const { useSettingsStore } = await import('@/stores/settings-store');
    await mainWindow.interceptWindowClose();
    const settings = useSettingsStore.getState().settings;
    useSettingsStore.setState({ settings: { ...settings, minimize_to_tray: false } });
    fake.emit('window-close-requested', null);
    await settle();
    useSettingsStore.setState({ settings: { ...settings, minimize_to_tray: true } });
    fake.emit('window-close-requested', null);
    await settle();
    expect(fake.calls.map((call) => call.command)).toEqual([
      'host:window.intercept_close',
      'host:process.exit',
      'host:window.hide',
    ]);
    expect(fake.callsOf('host:process.exit')).toEqual([{ code: 0 }]);
  });
});

describe('menu items', () => {
  const show = ['host:window.show', 'host:window.unminimize', 'host:window.set_focus'];
  type Ui = Awaited<ReturnType<typeof page>>['ui'];
  it.each<[string, string[], (ui: Ui) => unknown]>([
    ['new-download', show, (ui) => ui.getState().showNewDownloadDialog],
    ['batch-import', show, (ui) => ui.getState().showBatchImportDialog],
    ['settings', show, (ui) => ui.getState().showSettingsDialog],
    ['show-window', show, () => true],
    ['about', [], (ui) => ui.getState().showAboutDialog],
    ['contact', [], (ui) => ui.getState().showAboutDialog],
    ['manage-queues', [], (ui) => ui.getState().showQueueManagerDialog],
    ['toggle-sidebar', [], (ui) => ui.getState().sidebarCollapsed],
    ['minimize-to-tray', ['host:window.hide'], () => true],
    ['website', ['host:opener.open'], () => true],
    ['export-downloads', ['host:dialog.save'], () => true],
    ['import-downloads', ['host:dialog.open'], () => true],
    [`queue-${nightly.id}`, ['start_queue'], () => true],
    ['queue-00000000-dead-4000-8000-000000000000', [], () => true],
    ['no-such-item', [], () => true],
  ])('%s', async (id, commands, opened) => {
    const { menus, ui, queues } = await page();
    queues.getState().addQueue(nightly);
    menus.listenToMenus();
    fake.emit('menu-action', { id });
    await settle();
    expect(fake.calls.map((call) => call.command)).toEqual(commands);
    expect(opened(ui)).toBe(true);
  });

  it('opens the project website and starts the chosen queue', async () => {
    const { menus, queues } = await page();
    queues.getState().addQueue(nightly);
    menus.listenToMenus();
    fake.emitBatch([
      ['menu-action', { id: 'website' }],
      ['menu-action', { id: `queue-${nightly.id}` }],
    ]);
    await settle();
    expect(fake.callsOf('host:opener.open')).toEqual([{ target: 'https://corvantile.example/' }]);
    expect(fake.callsOf('start_queue')).toEqual([{ id: nightly.id }]);
  });

  it('shows the window on a click of its own tray icon only', async () => {
    const { menus } = await page();
    menus.listenToMenus();
    fake.emit('tray-click', { id: 'someone-else' });
    fake.emit('tray-click', { id: 'corvantile-tray' });
    await settle();
    expect(fake.calls.map((call) => call.command)).toEqual(show);
  });
});

describe('quitting', () => {
  const [fixture] = readFixtures('from-backend/commands').get('get_downloads.answer') as Download[];

  // The platform's Quit item of the menu bar arrives with the tray item's id.
  it('writes the pending downloads list to local storage before it asks for exit status 0', async () => {
    vi.useFakeTimers();
    const { menus, downloads } = await page();
    menus.listenToMenus();
    downloads.getState().addDownload({ ...(fixture as Download), id: '00000000-0000-4000-8000-000000000001' });
    expect(window.localStorage.getItem('corvantile-downloads')).toBeNull();
    const storedAtExit: Array<string | null> = [];
    fake.respond('host:process.exit', () => {
      storedAtExit.push(window.localStorage.getItem('corvantile-downloads'));
      return { value: null };
    });
    fake.emit('menu-action', { id: 'quit' });
    await settle();
    expect(fake.callsOf('host:process.exit')).toEqual([{ code: 0 }]);
    expect(storedAtExit[0]).toContain('00000000-0000-4000-8000-000000000001');
  });
});

describe('start-up wiring', () => {
  it('sets up tray, menu bar and close interception once, and rebuilds both menus on each change of language', async () => {
    const { i18n, queues } = await page('en');
    const { useDesktopIntegration } = await import('@/app/use-desktop-integration');
    renderHook(() => useDesktopIntegration()).unmount();
    renderHook(() => useDesktopIntegration());
    await settle();
    expect(fake.calls.map((call) => call.command).sort()).toEqual([
      'host:menu.set_app_menu',
      'host:tray.create',
      'host:tray.exists',
      'host:window.intercept_close',
    ]);
    queues.getState().addQueue(nightly);
    await i18n.changeLanguage('fr');
    await settle();
    const bars = fake.callsOf('host:menu.set_app_menu') as Array<{
      submenus: Array<{ text: string; items: MenuEntry[] }>;
    }>;
    expect(bars.map(({ submenus }) => [submenus[1]?.text, lines(submenus[3]?.items ?? []).at(-1)])).toEqual([
      ['File', 'queue-00000000-0000-0000-0000-000000000000 | Start: Default'],
      ['File', `queue-${nightly.id} | Start: Nightly`],
      ['Fichier', `queue-${nightly.id} | Démarrer : Nightly`],
    ]);
    expect(fake.callsOf('host:tray.set_menu')).toHaveLength(1);
  });

  it('rebuilds the menu bar when a queue is made, renamed or deleted, and only then', async () => {
    const { queues } = await page('en');
    const { useDesktopIntegration } = await import('@/app/use-desktop-integration');
    renderHook(() => useDesktopIntegration());
    await settle();
    const queueLines = () =>
      (fake.callsOf('host:menu.set_app_menu') as Array<{ submenus: Array<{ items: MenuEntry[] }> }>).map(
        ({ submenus }) => lines(submenus[3]?.items ?? []).slice(2),
      );
    const store = queues.getState();
    store.addQueue(nightly);
    store.updateQueue(nightly.id, { name: 'Night' });
    store.updateQueue(nightly.id, { color: '#ff0000' });
    store.setSelectedQueue(nightly.id);
    store.removeQueue(nightly.id);
    await settle();
    const start = 'queue-00000000-0000-0000-0000-000000000000 | Start: Default';
    expect(queueLines()).toEqual([
      [start],
      [start, `queue-${nightly.id} | Start: Nightly`],
      [start, `queue-${nightly.id} | Start: Night`],
      [start],
    ]);
  });

  it('follows a change of language that came while the menus were being set up', async () => {
    let answerTray = () => {};
    fake.respond('host:tray.exists', { value: false, until: new Promise<void>((resolve) => (answerTray = resolve)) });
    const { i18n } = await page('en');
    const { useDesktopIntegration } = await import('@/app/use-desktop-integration');
    renderHook(() => useDesktopIntegration());
    await i18n.changeLanguage('ar');
    answerTray();
    await vi.waitFor(() => expect(fake.callsOf('host:tray.set_menu')).toHaveLength(1));
    const bars = fake.callsOf('host:menu.set_app_menu') as Array<{ submenus: Array<{ text: string }> }>;
    expect(bars.at(-1)?.submenus[1]?.text).toBe('ملف');
    expect((fake.callsOf('host:tray.set_menu')[0] as { menu: MenuEntry[] }).menu.at(-1)).toMatchObject({
      text: 'إنهاء \u2068Corvantile Downloader\u2069',
    });
  });
});
