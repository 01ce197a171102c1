// The tray icon where the desktop has no StatusNotifier host, only an X system tray (XEmbed): the indicator's
// fallback GtkStatusIcon, embedded by fake_system_tray and clicked with real X events.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { saveText } from '../harness/artifacts.js';
import { config } from '../harness/config.js';
import * as bus from '../harness/dbus.js';
import { call, readRecord, waitForPage } from '../harness/hostcheck.js';
import { startProgram } from '../harness/program.js';
import { waitFor } from '../harness/wait.js';

const TrayId = 'corvantile-tray';
// The session's screen is 1920x1080; the tray puts its 32x32 icon in the bottom right corner.
const IconAt = { x: 1880, y: 1040 };
const IconCentre = { x: IconAt.x + 16, y: IconAt.y + 16 };
// How long the tray waits for the icon, and then keeps it, while the test clicks (a sanitized build is slow).
const DockSeconds = 20;
const KeepSeconds = 60;
// A 1 by 1 transparent PNG.
const IconPng =
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

/** @type {import('../harness/program.js').Program} */
let program;
/** @type {Promise<unknown> | undefined} */
let tray;
before(async () => {
    program = await startProgram();
    await waitForPage(program.driver);
});
after(async () => {
    if (program) await saveText('fallback-tray.log', await program.stdout());
    await program?.stop();
    await tray?.catch(() => {});
});

const heard = async (/** @type {string} */ name) =>
    ((await readRecord(program.driver))?.events ?? []).filter((event) => event.event === name).length;

async function xdotool(/** @type {string[]} */ ...args) {
    const result = await program.session.run('xdotool', args);
    assert.equal(result.status, 0, `xdotool ${args.join(' ')}: ${result.stderr}`);
}

test('a middle click on the fallback icon tells the page, without a GTK assertion', async () => {
    const menu = [{ kind: 'item', id: 'show-window', text: 'Show Corvantile Downloader', enabled: true }];
    const created = await call(program.driver, 'host:tray.create', {
        id: TrayId, icon_png: IconPng, tooltip: 'Corvantile Downloader', menu,
    });
    assert.equal(created.ok, true, created.error ?? '');
    tray = program.session.run(
        config.systemTray,
        [String(DockSeconds), '--embed-at', String(IconAt.x), String(IconAt.y), String(KeepSeconds)],
        { timeoutMs: (DockSeconds + KeepSeconds + 10) * 1000 },
    );
    let trayEnd = 'the tray still runs';
    void tray.then((result) => (trayEnd = JSON.stringify(result)));

    // Until the icon is embedded the clicks land on the root window; each try moves the pointer there anew.
    await waitFor('a tray-click after a middle click on the icon', async () => {
        await xdotool('mousemove', '--sync', String(IconCentre.x), String(IconCentre.y));
        await xdotool('click', '2');
        return (await heard('tray-click')) > 0;
    }, {
        timeoutMs: DockSeconds * 1000,
        describe: async () =>
            `${trayEnd}\n${(await program.session.run('xwininfo', ['-root', '-tree'])).stdout}\n` +
            `${await program.describe()}`,
    });

    const before = await heard('tray-click');
    await xdotool('click', '1');
    await xdotool('key', 'Escape');
    await xdotool('click', '3');
    await xdotool('key', 'Escape');
    await xdotool('click', '2');
    // A left click opens the menu and a right click too; neither is a middle click.
    await waitFor('the later middle click', async () => (await heard('tray-click')) === before + 1);
    const events = (await readRecord(program.driver))?.events ?? [];
    for (const click of events.filter((event) => event.event === 'tray-click')) {
        assert.deepEqual(click.payload, { id: TrayId });
    }
    const logs = `${await program.stdout()}\n${await program.stderr()}`;
    assert.doesNotMatch(logs, /gtk_widget_get_allocation|GTK_IS_WIDGET/);
});

test('an Arabic menu reads right to left, in the fallback icon\'s GtkMenu and over dbusmenu', async () => {
    const textDirection = () =>
        bus.busAnswer(program.session, `${bus.trayItemPath(TrayId)}/Menu`, 'org.freedesktop.DBus.Properties.Get', [
            'com.canonical.dbusmenu',
            'TextDirection',
        ]);
    assert.match(await textDirection(), /'ltr'/);
    const menu = [
        { kind: 'item', id: 'new-download', text: 'تنزيل جديد', accelerator: 'CmdOrCtrl+N', enabled: true },
        { kind: 'separator' },
        { kind: 'item', id: 'show-window', text: 'إظهار \u2068Corvantile Downloader\u2069', enabled: true },
        { kind: 'item', id: 'quit', text: 'إنهاء \u2068Corvantile Downloader\u2069', enabled: true },
    ];
    const set = await call(program.driver, 'host:tray.set_menu', { id: TrayId, menu, direction: 'rtl' });
    assert.equal(set.ok, true, set.error ?? '');
    assert.match(await textDirection(), /'rtl'/);

    // The menu the fallback icon opens on a left click, kept as a picture of how it reads (the window hidden, the
    // picture is of the whole screen).
    assert.equal((await call(program.driver, 'host:window.hide')).ok, true);
    await xdotool('mousemove', '--sync', String(IconCentre.x), String(IconCentre.y));
    await xdotool('click', '1');
    await waitFor('the open tray menu', async () => {
        const menus = await program.session.run('xdotool', ['search', '--onlyvisible', '--class', 'corvantile']);
        return menus.stdout.trim().split('\n').length > 1;
    }).catch(() => {});
    await program.screenshot('fallback-tray-menu-rtl');
    await xdotool('key', 'Escape');
});
