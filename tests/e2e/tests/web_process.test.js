// When the page's web process dies the program loads the page again in a new one. WebKit's automation ends the
// WebDriver session at such a crash, so the new page is seen from outside: the program logs its ready, and the
// page's first call (intercept_close) works again, since a window close request then hides the window instead of
// ending the program.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { config } from '../harness/config.js';
import { waitForPage } from '../harness/hostcheck.js';
import { logLines } from '../harness/logs.js';
import { childrenOf } from '../harness/processes.js';
import { startProgram } from '../harness/program.js';
import { waitFor } from '../harness/wait.js';
import { isWindowShown, WindowTitle } from '../harness/x11.js';

// The kernel keeps 15 characters of a command name.
const WebProcessName = 'WebKitWebProcess'.slice(0, 15);

/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    program = await startProgram({ env: { CORVANTILE_LOG: 'debug' } });
    await waitForPage(program.driver);
});
after(() => program?.stop());

/** The documents the program saw get ready, in order. */
async function readyDocuments() {
    return logLines(await program.stdout())
        .map((line) => /The page is ready \(document (\d+)\)/.exec(line)?.[1])
        .filter((document) => document !== undefined);
}

/** @param {number} programPid */
const webProcessesOf = (programPid) => childrenOf(programPid).filter((child) => child.name === WebProcessName);

test('a killed web process is replaced, the page is loaded again and its calls work', async () => {
    const programPid = await waitFor('the program process', () => program.pid());
    const [webProcess] = webProcessesOf(programPid);
    assert.ok(webProcess, `no ${WebProcessName} among ${JSON.stringify(childrenOf(programPid))}`);
    assert.equal((await readyDocuments()).length, 1);

    process.kill(webProcess.pid, 'SIGKILL');

    const documents = await waitFor(
        'the page to be ready again',
        async () => {
            const ready = await readyDocuments();
            return ready.length === 2 && ready;
        },
        { describe: program.describe },
    );
    assert.notEqual(documents[1], documents[0]);
    assert.ok(webProcessesOf(programPid).some((child) => child.pid !== webProcess.pid));
    assert.ok(
        logLines(await program.stdout()).some((line) => line.includes("The page's web process crashed")),
        await program.describe(),
    );

    // The new page's intercept_close: a close request hides the window, and the program runs on.
    await waitFor('the window to be shown', () => isWindowShown(program.session));
    const sent = await program.session.run(config.sendDeleteWindow, [WindowTitle]);
    assert.equal(sent.status, 0, sent.stderr);
    await waitFor('the window to be hidden', async () => !(await isWindowShown(program.session)));
    assert.equal(await program.exitStatus({ timeoutMs: 0 }).catch(() => 'running'), 'running');
});
