// The tray icon and the menu bar as the desktop sees them over D-Bus: the indicator's StatusNotifierItem and its
// com.canonical.dbusmenu menu, the menu bar's GMenuModel and application actions. A bare session has no
// StatusNotifierWatcher (the library then falls back to an XEmbed icon, which docks once an X system tray shows
// up), but the item and its menu are on the program's connection all the same, so the test calls them under the
// program's bus name.

import assert from 'node:assert/strict';
import { stat } from 'node:fs/promises';
import { after, before, test } from 'node:test';

import { config } from '../harness/config.js';
import * as bus from '../harness/dbus.js';
import { call, waitForEvent, waitForPage } from '../harness/hostcheck.js';
import { startProgram } from '../harness/program.js';
import { waitFor } from '../harness/wait.js';

const TrayId = 'corvantile-tray';
// How long the fallback icon may take to dock once a system tray appears: one turn of the program's main loop, but
// a sanitized build under a loaded machine is slow.
const DockSeconds = 20;
const ItemPath = bus.trayItemPath(TrayId);
const { AppPath } = bus;
// A 1 by 1 transparent PNG.
const IconPng =
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

const trayMenu = [
    { kind: 'item', id: 'new-download', text: 'New download', accelerator: 'CmdOrCtrl+Shift+N', enabled: true },
    { kind: 'separator' },
    { kind: 'standard', role: 'services' },
    { kind: 'separator' },
    { kind: 'item', id: 'no-queues', text: 'There are no queues.', enabled: false },
    { kind: 'item', id: 'quit', text: 'Quit Corvantile Downloader', accelerator: 'CmdOrCtrl+Q', enabled: true },
];

/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    program = await startProgram();
    await waitForPage(program.driver);
});
after(() => program?.stop());

/** How many menu-action events with this id the page heard. */
function menuActionCount(/** @type {string} */ id) {
    return program.driver.executeScript(
        `return window.__hostcheck__.events
             .filter((e) => e.event === 'menu-action' && e.payload.id === arguments[0]).length;`,
        id,
    );
}

const busCall = (objectPath, method, args = []) => bus.busCall(program.session, objectPath, method, args);
const busAnswer = (objectPath, method, args = []) => bus.busAnswer(program.session, objectPath, method, args);
const trayLayout = () => bus.trayLayout(program.session, ItemPath);

function itemProperties() {
    return busAnswer(ItemPath, 'org.freedesktop.DBus.Properties.GetAll', ['org.kde.StatusNotifierItem']);
}

test('the tray icon carries the page menu over dbusmenu and its clicks reach the page', async () => {
    const exists = await call(program.driver, 'host:tray.exists', { id: TrayId });
    assert.deepEqual(exists, { ok: true, value: false, error: null });
    const created = await call(program.driver, 'host:tray.create', {
        id: TrayId, icon_png: IconPng, tooltip: 'Corvantile Downloader - download manager', menu: trayMenu,
    });
    assert.equal(created.ok, true, created.error ?? '');

    const items = await trayLayout();
    // The macOS-only Services item is gone, and with it one of the two separators around it.
    assert.deepEqual(
        items.map(({ label, type, enabled, shortcut }) => ({ label, type, enabled, shortcut })),
        [
            { label: 'New download', type: undefined, enabled: true, shortcut: "[['Control', 'Shift', 'n']]" },
            { label: undefined, type: 'separator', enabled: true, shortcut: undefined },
            { label: 'There are no queues.', type: undefined, enabled: false, shortcut: undefined },
            { label: 'Quit Corvantile Downloader', type: undefined, enabled: true, shortcut: "[['Control', 'q']]" },
        ],
    );

    const properties = await itemProperties();
    assert.match(properties, /'Title': <'Corvantile Downloader - download manager'>/);
    assert.match(properties, /'Id': <'corvantile-tray'>/);
    const themePath = properties.match(/'IconThemePath': <'([^']*)'>/)?.[1] ?? '';
    assert.equal(((await stat(themePath)).mode & 0o777).toString(8), '700');
    assert.equal((await stat(`${themePath}/corvantile_tray.png`)).size, Buffer.from(IconPng, 'base64').length);

    const quit = items[3];
    await bus.clickTrayItem(program.session, ItemPath, quit.id);
    await waitForEvent(program.driver, 'menu-action', (payload) => payload.id === 'quit');

    // A click opens the menu, the indicator's way: the item has no Activate. A middle click tells the page.
    const activated = await busCall(ItemPath, 'org.kde.StatusNotifierItem.Activate', ['0', '0']);
    assert.notEqual(activated.status, 0);
    assert.match(activated.stderr, /UnknownMethod/);
    await busAnswer(ItemPath, 'org.kde.StatusNotifierItem.SecondaryActivate', ['0', '0']);
    await waitForEvent(program.driver, 'tray-click', (payload) => payload.id === TrayId);
    const heard = await program.driver.executeScript('return window.__hostcheck__.events.map((e) => e.event);');
    assert.deepEqual(heard.filter((/** @type {string} */ name) => name === 'menu-action' || name === 'tray-click'), [
        'menu-action',
        'tray-click',
    ]);
});

test('the icon is found by id and takes a new menu, keeping its image and tooltip', async () => {
    assert.equal((await call(program.driver, 'host:tray.exists', { id: TrayId })).value, true);
    const again = await call(program.driver, 'host:tray.create', {
        id: TrayId, icon_png: IconPng, tooltip: 'x', menu: [],
    });
    assert.equal(again.ok, false);

    const menu = [{ kind: 'item', id: 'show-window', text: 'Afficher Corvantile Downloader', enabled: true }];
    assert.equal((await call(program.driver, 'host:tray.set_menu', { id: TrayId, menu })).ok, true);
    const items = await trayLayout();
    assert.deepEqual(items.map((item) => item.label), ['Afficher Corvantile Downloader']);
    await bus.clickTrayItem(program.session, ItemPath, items[0].id);
    await waitForEvent(program.driver, 'menu-action', (payload) => payload.id === 'show-window');

    const properties = await itemProperties();
    assert.match(properties, /'Title': <'Corvantile Downloader - download manager'>/);
    assert.equal((await call(program.driver, 'host:tray.set_menu', { id: 'other', menu })).ok, false);
});

test('the fallback icon docks in an X system tray, and new menus keep the program alive', async () => {
    // With no watcher on this bus the indicator made a GtkStatusIcon a moment after the icon, which asks the tray
    // that appears now to dock it. Making it runs the library's search of the icon theme's path list that
    // tray_icons.cpp keeps inside the list (add_to_icon_search_path); a sanitized build dies there otherwise.
    const docked = await program.session.run(config.systemTray, [String(DockSeconds)], {
        timeoutMs: (DockSeconds + 10) * 1000,
    });
    assert.equal(docked.status, 0, `${docked.stderr}\n${await program.describe()}`);
    assert.match(docked.stdout, /^0x[0-9a-f]+$/m);

    const menus = [
        [{ kind: 'item', id: 'show-window', text: 'Show Corvantile Downloader', enabled: true }],
        [{ kind: 'item', id: 'show-window', text: 'Afficher Corvantile Downloader', enabled: true }],
        [
            { kind: 'item', id: 'queue-0', text: 'Start queue Nightly', enabled: true },
            { kind: 'item', id: 'queue-1', text: 'Start queue Work', enabled: true },
        ],
    ];
    for (const menu of [...menus, ...menus]) {
        assert.equal((await call(program.driver, 'host:tray.set_menu', { id: TrayId, menu })).ok, true);
        assert.deepEqual(
            (await trayLayout()).map((item) => item.label),
            menu.map((item) => item.text),
        );
    }
    assert.equal((await call(program.driver, 'host:tray.exists', { id: TrayId })).value, true);
    assert.notEqual(await program.pid(), undefined, await program.describe());
});

test('the menu bar is exported as application actions; Quit reaches the page as the item "quit"', async () => {
    const submenus = [
        {
            text: 'Corvantile Downloader',
            items: [
                { kind: 'item', id: 'about', text: 'About Corvantile Downloader', enabled: true },
                { kind: 'separator' },
                { kind: 'standard', role: 'hide_others' },
                { kind: 'separator' },
                { kind: 'standard', role: 'quit' },
            ],
        },
        {
            text: 'Edit',
            items: [
                { kind: 'standard', role: 'undo' },
                { kind: 'separator' },
                { kind: 'standard', role: 'select_all' },
            ],
        },
        {
            text: 'View',
            items: [
                {
                    kind: 'item',
                    id: 'toggle-sidebar',
                    text: 'Show or hide sidebar',
                    accelerator: 'CmdOrCtrl+B',
                    enabled: true,
                },
            ],
        },
    ];
    assert.equal((await call(program.driver, 'host:menu.set_app_menu', { submenus })).ok, true);

    // The model GLib exports: the labels, the accelerator shown beside its item, no macOS-only item.
    const model = await busAnswer(`${AppPath}/menus/menubar`, 'org.gtk.Menus.Start', [
        '[uint32 0, 1, 2, 3, 4, 5, 6]',
    ]);
    const labels = ['Corvantile Downloader', 'About Corvantile Downloader', 'Quit', 'Edit', 'Undo', 'Select All'];
    for (const label of labels) {
        assert.match(model, new RegExp(`'label': <'${label}'>`));
    }
    assert.match(model, /'accel': <'<Primary>b'>/);
    assert.doesNotMatch(model, /Hide Others/);

    const actions = await busAnswer(AppPath, 'org.gtk.Actions.List');
    for (const name of ['menu-item-0', 'menu-item-1', 'role-quit', 'role-undo', 'role-select-all']) {
        assert.match(actions, new RegExp(`'${name}'`));
    }

    // The tray's Quit item was chosen before: the menu bar's Quit adds one more "quit".
    const quits = await menuActionCount('quit');
    await busAnswer(AppPath, 'org.gtk.Actions.Activate', ['role-quit', '[]', '{}']);
    await waitFor('the menu bar\'s quit to reach the page', async () => (await menuActionCount('quit')) > quits);
    await busAnswer(AppPath, 'org.gtk.Actions.Activate', ['menu-item-1', '[]', '{}']);
    await waitForEvent(program.driver, 'menu-action', (payload) => payload.id === 'toggle-sidebar');

    // A second call replaces the bar and its actions whole.
    assert.equal((await call(program.driver, 'host:menu.set_app_menu', { submenus: [submenus[2]] })).ok, true);
    const replaced = await busAnswer(AppPath, 'org.gtk.Actions.List');
    assert.match(replaced, /'menu-item-0'/);
    assert.doesNotMatch(replaced, /'menu-item-1'/);
});
