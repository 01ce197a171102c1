// A second start in the same D-Bus session hands its links to the running program and ends; a deep link opened
// through the desktop (gio open, the scheme handler of the program's .desktop file) goes the same way: the page
// gets the link and the hidden window is shown.

import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';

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

const handOvers = [
    {
        name: 'one web link opens the new-download dialog with it',
        links: ['https://example.com/one.iso'],
        event: 'show-new-download-dialog',
        payload: 'https://example.com/one.iso',
    },
    {
        name: 'several web links open the batch dialog with all of them',
        links: ['https://example.com/a.iso', 'http://example.com/b.iso'],
        event: 'show-batch-download-dialog',
        payload: ['https://example.com/a.iso', 'http://example.com/b.iso'],
    },
    {
        name: 'a deep link opens the new-download dialog with its decoded link',
        links: ['corvantile-downloader://add-download?url=https%3A%2F%2Fexample.com%2Fc%20d.zip'],
        event: 'show-new-download-dialog',
        payload: 'https://example.com/c d.zip',
    },
];

for (const { name, links, event, payload } of handOvers) {
    test(`a second start hands over its links and exits 0: ${name}`, async () => {
        const second = await program.session.run(config.hostcheck, links);
        assert.equal(second.status, 0, `${second.stdout}${second.stderr}`);
        await waitForEvent(program.driver, event, (heard) => isDeepStrictEqual(heard, payload));
    });
}
