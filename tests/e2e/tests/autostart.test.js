// "Start when the computer starts": turning it on writes the XDG autostart entry, which starts this program by
// its path with --autostart, and turning it off removes it. A start from the entry opens no window: the program
// runs in the tray until a later start shows it.

import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { config } from '../harness/config.js';
import { call, waitForPage } from '../harness/hostcheck.js';
import { startProgram } from '../harness/program.js';
import { waitFor } from '../harness/wait.js';
import { isWindowShown } from '../harness/x11.js';

/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    program = await startProgram({ links: ['--autostart'] });
    await waitForPage(program.driver);
});
after(() => program?.stop());

test('a start from the autostart entry opens no window, and a later start shows it', async () => {
    assert.equal(await isWindowShown(program.session), false);
    assert.equal(await program.driver.executeScript('return document.visibilityState;'), 'hidden');
    assert.equal((await call(program.driver, 'get_settings')).ok, true, 'the page and the core run');

    const again = await program.session.run(config.hostcheck, ['--autostart']);
    assert.equal(again.status, 0, `${again.stdout}${again.stderr}`);
    assert.equal(await isWindowShown(program.session), false, 'a second autostart leaves it in the tray');

    const shown = await program.session.run(config.hostcheck, []);
    assert.equal(shown.status, 0, `${shown.stdout}${shown.stderr}`);
    await waitFor('the window to be shown', () => isWindowShown(program.session));
});

test('start_on_boot writes the autostart entry for this program and removes it again', async () => {
    const entry = path.join(program.home.env.XDG_CONFIG_HOME, 'autostart', 'com.corvantile.downloader.desktop');
    const settings = /** @type {Record<string, unknown>} */ ((await call(program.driver, 'get_settings')).value);
    const update = async (/** @type {boolean} */ on) => {
        const answer = await call(program.driver, 'update_settings', { settings: { ...settings, start_on_boot: on } });
        assert.equal(answer.ok, true, answer.error ?? '');
    };

    await update(true);
    const text = await readFile(entry, 'utf8');
    assert.match(text, new RegExp(`^Exec=${config.hostcheck.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} --autostart$`, 'm'));
    assert.match(text, /^X-GNOME-Autostart-enabled=true$/m);
    const validated = await program.session.run('desktop-file-validate', [entry]);
    assert.equal(validated.status, 0, `${validated.stdout}${validated.stderr}`);

    await update(false);
    await assert.rejects(readFile(entry, 'utf8'), { code: 'ENOENT' });
});
