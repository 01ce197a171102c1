// With "Minimize to system tray" off, the window's close button quits the program as the tray's Quit does (status
// 0), while the Window menu's "Minimize to tray" still hides it. The data folder, the database and the page's
// storage are the user's alone.

import assert from 'node:assert/strict';
import { stat } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { catalogue } from '../harness/catalogue.js';
import * as bus from '../harness/dbus.js';
import { config } from '../harness/config.js';
import { makeHome } from '../harness/home.js';
import { startProduct } from '../harness/product.js';
import { seedPort, updateSettings } from '../harness/settings.js';
import { waitFor } from '../harness/wait.js';
import { isWindowShown, WindowTitle } from '../harness/x11.js';

const t = catalogue('en');

test('the close button quits with 0 when minimize_to_tray is off; the Window menu still hides', async () => {
    const home = await makeHome();
    await seedPort(home);
    await updateSettings(home, { minimize_to_tray: false });
    const program = await startProduct({ home });
    try {
        const mode = async (/** @type {string} */ file) => (await stat(file)).mode & 0o777;
        assert.equal(await mode(home.dataFolder), 0o700);
        assert.equal(await mode(path.join(home.dataFolder, 'downloads.db')), 0o600);
        assert.equal(await mode(path.join(home.dataFolder, 'webview')), 0o700);

        const hide = await waitFor(
            'the menu bar to offer Minimize to tray',
            () => bus.menuBarAction(program.session, t('appMenu.minimizeToTray')),
            { describe: program.describe },
        );
        await bus.busAnswer(program.session, bus.AppPath, 'org.gtk.Actions.Activate', [hide, '[]', '{}']);
        await waitFor('the window to be hidden', async () => !(await isWindowShown(program.session)));
        assert.equal(await program.exitStatus({ timeoutMs: 0 }).catch(() => 'running'), 'running');

        const shown = await program.session.run(config.program, []);
        assert.equal(shown.status, 0, `${shown.stdout}${shown.stderr}`);
        await waitFor('the window to be shown again', () => isWindowShown(program.session));

        const sent = await program.session.run(config.sendDeleteWindow, [WindowTitle]);
        assert.equal(sent.status, 0, sent.stderr);
        assert.equal(await program.exitStatus(), 0);
    } finally {
        await program.stop();
        await home.remove();
    }
});
