// The page comes from the program's own scheme with the host object in place, and the window has its size and
// place on the screen.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { ProgramBrowserName, Screen } from '../harness/config.js';
import { waitForPage } from '../harness/hostcheck.js';
import { startProgram } from '../harness/program.js';

const Window = { width: 1200, height: 800 };
const SmallestWindow = { width: 900, height: 600 };

/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    program = await startProgram();
});
after(() => program?.stop());

test('the automation session names the program', async () => {
    const capabilities = await program.driver.getCapabilities();
    assert.equal(capabilities.getBrowserName(), ProgramBrowserName);
    // The program says 1.0.0; WebKit writes a version without its trailing zero parts.
    assert.equal(capabilities.getBrowserVersion(), '1');
});

test('the page is served by the corvantile scheme and finds the host object', async () => {
    const record = await waitForPage(program.driver);
    assert.match(await program.driver.getCurrentUrl(), /^corvantile:\/\/app\//);
    assert.deepEqual(record.problems, []);
    assert.deepEqual(record.calls[0], {
        cmd: 'host:window.intercept_close',
        args: {},
        done: true,
        ok: true,
        value: null,
        error: null,
    });
});

test('the window opens at 1200x800 in the middle of the screen and never gets smaller than 900x600', async () => {
    const window = program.driver.manage().window();
    assert.deepEqual(await window.getRect(), {
        ...Window,
        x: (Screen.width - Window.width) / 2,
        y: (Screen.height - Window.height) / 2,
    });

    await window.setRect({ width: 800, height: 500 });
    const shrunk = await window.getRect();
    assert.deepEqual({ width: shrunk.width, height: shrunk.height }, SmallestWindow);
});
