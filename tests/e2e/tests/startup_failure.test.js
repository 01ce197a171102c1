// A core that cannot start ends the program: without a usable data folder the program logs one error, says why on
// its error output and in a dialog that waits for the user, and then exits with status 1 (not an abort), having
// never opened the browser integration server. Under WebDriver, a program that ends before its automation session
// fails the start at once, with what it wrote.

import assert from 'node:assert/strict';
import { chmod, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { saveScreenshot } from '../harness/artifacts.js';
import { config } from '../harness/config.js';
import { makeHome } from '../harness/home.js';
import { logLines } from '../harness/logs.js';
import { runProgramToEnd, startProgram } from '../harness/program.js';
import { waitFor } from '../harness/wait.js';
import { isWindowShown } from '../harness/x11.js';

const FailureStatus = 1;
const DialogTitle = 'Corvantile Downloader cannot start';
const isRoot = process.getuid?.() === 0;

const cases = [
    {
        name: 'XDG_DATA_HOME is a file, so the data folder cannot be made',
        spoil: async (/** @type {import('../harness/home.js').Home} */ home) => {
            await rm(home.dataHome, { recursive: true });
            await writeFile(home.dataHome, 'not a folder');
        },
    },
    {
        name: 'XDG_DATA_HOME is read-only',
        // Permission bits do not hold for root.
        skip: isRoot && 'runs as root, which may write anywhere',
        spoil: (/** @type {import('../harness/home.js').Home} */ home) => chmod(home.dataHome, 0o500),
    },
];

/**
 * Waits for the dialog that says why the program cannot start, keeps a picture of the screen, notes whether the main
 * window is shown beside it, and closes the dialog as a window manager would.
 * @param {import('../harness/session.js').Session} session
 * @param {string} name
 */
async function closeTheDialog(session, name) {
    await waitFor(
        `the dialog "${DialogTitle}"`,
        async () =>
            (await session.run('xdotool', ['search', '--onlyvisible', '--name', `^${DialogTitle}$`])).status === 0,
        { timeoutMs: 20000 },
    );
    await saveScreenshot(session, `startup-failure-${name}`);
    const windowShown = await isWindowShown(session);
    const sent = await session.run(config.sendDeleteWindow, [DialogTitle]);
    assert.equal(sent.status, 0, sent.stderr);
    return { windowShown };
}

for (const [index, { name, spoil, skip }] of cases.entries()) {
    test(`the program says why in a dialog and exits with a failure when ${name}`, { skip }, async (t) => {
        const home = await makeHome();
        t.after(async () => {
            await chmod(home.dataHome, 0o700).catch(() => {});
            await home.remove();
        });
        await spoil(home);

        const { status, stdout, stderr, seen } = await runProgramToEnd({
            home,
            env: { CORVANTILE_LOG: 'info' },
            whileRunning: (session) => closeTheDialog(session, String(index)),
        });

        assert.equal(status, FailureStatus, `stdout:\n${stdout}\nstderr:\n${stderr}`);
        assert.equal(seen?.windowShown, false, 'the main window is hidden while the dialog says why');
        const errors = logLines(stdout).filter((line) => /\bERROR\b/.test(line));
        assert.equal(errors.length, 1, stdout);
        assert.match(errors[0], /Failed to initialize Corvantile Downloader: /);
        assert.notEqual(stderr.trim(), '');
        // Read from the log: another file's program on an empty database may hold the default port meanwhile.
        assert.equal(
            logLines(stdout).some((line) => /Browser integration server/i.test(line)),
            false,
            'the browser integration server never started',
        );
    });
}

const endsBeforeItsSession = [
    {
        name: 'a binary that cannot be run',
        start: async (/** @type {import('../harness/home.js').Home} */ home) => {
            const binary = path.join(home.root, 'not-a-program');
            await writeFile(binary, 'text', { mode: 0o644 });
            return { binary };
        },
        said: /ended with status 126 before its session[^]*Permission denied/,
    },
    {
        name: 'a program that exits at once',
        start: async (/** @type {import('../harness/home.js').Home} */ home) => {
            const binary = path.join(home.root, 'exits');
            await writeFile(binary, '#!/bin/sh\necho "cannot open display" >&2\nexit 3\n', { mode: 0o755 });
            return { binary };
        },
        said: /ended with status 3 before its session[^]*cannot open display/,
    },
];

for (const { name, start, said } of endsBeforeItsSession) {
    test(`under WebDriver, ${name} fails the start with the program's output`, async (t) => {
        const home = await makeHome();
        t.after(() => home.remove());
        const options = await start(home);

        await assert.rejects(startProgram({ ...options, home }), said);
    });
}
