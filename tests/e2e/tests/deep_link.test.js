// A deep link opened through the desktop (gio open, the scheme handler of the program's .desktop file) starts a
// second program in the same session, which hands the link to the running one: the page gets the link and the
// hidden window is shown.

import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { config } from '../harness/config.js';
import { call, waitForEvent, waitForPage } from '../harness/hostcheck.js';
import { startProgram } from '../harness/program.js';
import { waitFor } from '../harness/wait.js';
import { isWindowShown } from '../harness/x11.js';

/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    program = await startProgram();
    await waitForPage(program.driver);
});
after(() => program?.stop());

test('gio open of a corvantile-downloader link reaches the running program and shows its window', async () => {
    const applications = path.join(program.home.dataHome, 'applications');
    await mkdir(applications, { recursive: true });
    await writeFile(
        path.join(applications, 'corvantile-downloader.desktop'),
        [
            '[Desktop Entry]',
            'Type=Application',
            'Name=Corvantile Downloader',
            `Exec=${config.hostcheck} %U`,
            'MimeType=x-scheme-handler/corvantile-downloader;',
            '',
        ].join('\n'),
    );
    const indexed = await program.session.run('update-desktop-database', [applications]);
    assert.equal(indexed.status, 0, indexed.stderr);

    assert.equal((await call(program.driver, 'host:window.hide')).ok, true);
    await waitFor('the window to be hidden', async () => !(await isWindowShown(program.session)));

    const opened = await program.session.run('gio', [
        'open',
        'corvantile-downloader://add-download?url=https%3A%2F%2Fexample.com%2Fa.zip',
    ]);
    assert.equal(opened.status, 0, opened.stderr);

    await waitForEvent(
        program.driver,
        'show-new-download-dialog',
        (payload) => payload === 'https://example.com/a.zip',
    );
    await waitFor('the window to be shown', () => isWindowShown(program.session));
});
