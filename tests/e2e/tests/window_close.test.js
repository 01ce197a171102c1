// A window manager's close request (WM_DELETE_WINDOW), once the page intercepts closing, hides the window and
// tells the page; the program keeps running and shows the window again when asked.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { config } from '../harness/config.js';
import { call, waitForEvent, waitForPage } from '../harness/hostcheck.js';
import { startProgram } from '../harness/program.js';
import { waitFor } from '../harness/wait.js';
import { isWindowShown, WindowTitle } from '../harness/x11.js';

/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    program = await startProgram();
    await waitForPage(program.driver);
});
after(() => program?.stop());

test('WM_DELETE_WINDOW hides the window, the page hears window-close-requested, the program runs on', async () => {
    assert.equal(await isWindowShown(program.session), true);

    const sent = await program.session.run(config.sendDeleteWindow, [WindowTitle]);
    assert.equal(sent.status, 0, sent.stderr);

    const event = await waitForEvent(program.driver, 'window-close-requested');
    assert.equal(event.payload, null);
    await waitFor('the window to be unmapped', async () => !(await isWindowShown(program.session)));
    assert.equal(await program.driver.executeScript('return document.visibilityState;'), 'hidden');

    assert.equal((await call(program.driver, 'get_settings')).ok, true);
    assert.equal(await program.exitStatus({ timeoutMs: 0 }).catch(() => 'running'), 'running');

    assert.equal((await call(program.driver, 'host:window.show')).ok, true);
    await waitFor('the window to be shown again', () => isWindowShown(program.session));
});

test('the helper reports a window it cannot find', async () => {
    const sent = await program.session.run(config.sendDeleteWindow, ['No such window']);
    assert.equal(sent.status, 1);
});

test('a second start without links shows the hidden window and exits 0', async () => {
    const sent = await program.session.run(config.sendDeleteWindow, [WindowTitle]);
    assert.equal(sent.status, 0, sent.stderr);
    await waitFor('the window to be unmapped', async () => !(await isWindowShown(program.session)));

    const second = await program.session.run(config.hostcheck, []);
    assert.equal(second.status, 0, `${second.stdout}${second.stderr}`);
    await waitFor('the window to be shown again', () => isWindowShown(program.session));
});
