// The product program mounts the real interface, which tells the program it is ready; a screenshot of the window
// is kept as an artefact of the run. The interface takes over the window's close: a close from the window
// manager hides the window, and the program ends only when asked.

import assert from 'node:assert/strict';
import { stat } from 'node:fs/promises';
import { after, before, test } from 'node:test';

import { config } from '../harness/config.js';
import { startProduct } from '../harness/product.js';
import { waitFor } from '../harness/wait.js';
import { isWindowShown, WindowTitle } from '../harness/x11.js';

/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    program = await startProduct();
});
after(() => program?.stop());

test('the interface mounts, gets ready, and its screenshot is kept', async () => {
    assert.match(await program.driver.getCurrentUrl(), /^corvantile:\/\/app\//);
    assert.equal(await program.driver.executeScript('return window.__hostcheck__ === undefined;'), true);
    const file = await program.screenshot('product-window');
    assert.ok((await stat(file)).size > 0);
});

test('a close from the window manager hides the window and the program runs on, until Quit ends it with 0', async () => {
    const sent = await program.session.run(config.sendDeleteWindow, [WindowTitle]);
    assert.equal(sent.status, 0, sent.stderr);
    await waitFor('the window to be hidden', async () => !(await isWindowShown(program.session)), {
        describe: program.describe,
    });
    assert.equal(await program.driver.executeScript('return document.visibilityState;'), 'hidden');
    assert.equal(await program.exitStatus({ timeoutMs: 0 }).catch(() => 'running'), 'running');

    // The tray's and the menu bar's Quit: the page writes its lists, then asks the program to end.
    // Asked after the script has returned; WebDriver can still lose its answer when the program ends at once.
    await program.driver
        .executeScript(
            "setTimeout(() => window.__CORVANTILE_HOST__.invoke('host:process.exit', {code: 0}).catch(() => {}), 50);",
        )
        .catch(() => {});
    assert.equal(await program.exitStatus(), 0);
});
