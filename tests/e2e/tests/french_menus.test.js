// The interface in French, chosen in the settings as a user does: the tray menu and the menu bar, read over D-Bus,
// carry the French catalogue's texts for the keys the interface builds them from, and a reloaded page adopts the
// one tray icon and builds both menus in French again.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { choose, pressControl, waitForNoRole, waitForRole } from '../harness/accessible.js';
import { catalogue } from '../harness/catalogue.js';
import * as bus from '../harness/dbus.js';
import { invokeOk, reloadProduct, startProduct } from '../harness/product.js';
import { waitFor } from '../harness/wait.js';

const Artifact = 'french-menus';
const TrayId = 'corvantile-tray';
const TrayItem = bus.trayItemPath(TrayId);

// The keys the interface builds its menus from, in the tray's order; the menu bar's Queues submenu lists the
// one queue of a new home.
const TrayKeys = ['menu.newDownload', 'contextMenu.batchImport', 'tray.showWindow', 'settings.title', 'tray.quit'];
/** @type {[string, Record<string, string>?][]} */
const MenuBarKeys = [
    ['appMenu.about'], ['appMenu.settings'],
    ['appMenu.file'], ['menu.newDownload'], ['appMenu.batchImport'],
    ['appMenu.exportDownloads'], ['appMenu.importDownloads'],
    ['appMenu.edit'],
    ['menu.queues'], ['appMenu.manageQueues'], ['appMenu.startQueue', { name: 'Default' }],
    ['appMenu.view'], ['appMenu.toggleSidebar'],
    ['appMenu.window'], ['appMenu.minimizeToTray'],
    ['appMenu.help'], ['appMenu.website'], ['appMenu.contact'],
];

const fr = catalogue('fr');
const en = catalogue('en');

/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    program = await startProduct();
});
after(() => program?.stop());

const trayLabels = async () =>
    (await bus.trayLayout(program.session, TrayItem)).filter((item) => item.type !== 'separator').map((i) => i.label);

/** Waits for both menus to read in French: the tray's items in order, every keyed text of the menu bar. */
async function waitForFrenchMenus() {
    const tray = TrayKeys.map((key) => fr(key));
    await waitFor('the tray menu in French', async () => JSON.stringify(await trayLabels()) === JSON.stringify(tray), {
        describe: async () => `tray: ${JSON.stringify(await trayLabels())}`,
    });
    const french = MenuBarKeys.map(([key, values]) => fr(key, values));
    const english = MenuBarKeys.map(([key, values]) => en(key, values)).filter((text) => !french.includes(text));
    /** @type {string[]} */
    let labels = [];
    await waitFor(
        'the menu bar in French',
        async () => {
            labels = await bus.menuBarLabels(program.session);
            return french.every((text) => labels.includes(text)) && !english.some((text) => labels.includes(text));
        },
        { describe: () => `menu bar: ${JSON.stringify(labels)}` },
    );
}

test('French chosen in the settings relabels the tray menu and the menu bar from the catalogue', async () => {
    const { driver } = program;
    await pressControl(driver, ',');
    const settings = await waitForRole(driver, 'dialog', en('settings.title'));
    await (await waitForRole(driver, 'button', en('settings.tabs.appearance'), { within: settings })).click();
    await choose(driver, await waitForRole(driver, 'combobox', en('settings.language')), 'Français (French)');
    // The dialog speaks French at once; saved, the choice is stored.
    const french = await waitForRole(driver, 'dialog', fr('settings.title'));
    await program.screenshot(`${Artifact}-settings`);
    await (await waitForRole(driver, 'button', fr('settings.saveChanges'), { within: french })).click();
    await waitForNoRole(driver, 'dialog', fr('settings.title'));
    assert.equal((await invokeOk(driver, 'get_settings')).language, 'fr');

    await waitForFrenchMenus();
    await program.screenshot(`${Artifact}-window`);
});

test('a reloaded page adopts the one tray icon and builds both menus in French again', async () => {
    const { driver } = program;
    // Menus no page would build: the reloaded page's own replace them.
    const stale = [{ kind: 'item', id: 'stale', text: 'stale', enabled: true }];
    await invokeOk(driver, 'host:tray.set_menu', { id: TrayId, menu: stale });
    await invokeOk(driver, 'host:menu.set_app_menu', { submenus: [{ text: 'stale', items: stale }] });
    assert.deepEqual(await trayLabels(), ['stale']);

    await reloadProduct(program);

    await waitForFrenchMenus();
    assert.ok(!(await bus.menuBarLabels(program.session)).includes('stale'));
    assert.deepEqual(await bus.trayItemNodes(program.session), [TrayId.replaceAll('-', '_')]);
    await program.screenshot(`${Artifact}-reloaded`);
});
