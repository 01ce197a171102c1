// Calls from the page: commands answer with values and with errors, host operations outside the allow-list and
// files outside the file scope are refused, and the program's events reach the page.

import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { mkdir, symlink, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { call, readRecord, waitForEvent, waitForPage } from '../harness/hostcheck.js';
import { startProgram } from '../harness/program.js';

/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    program = await startProgram();
    await waitForPage(program.driver);
});
after(() => program?.stop());

test('a command answers with its value, or with its error text', async () => {
    const settings = await call(program.driver, 'get_settings');
    assert.equal(settings.ok, true);
    assert.equal(settings.value.browser_integration_port, program.home.port);

    const id = randomUUID();
    assert.deepEqual(await call(program.driver, 'resume_download', { id }), {
        ok: false,
        value: null,
        error: `Download not found: ${id}`,
    });
});

test('a host operation outside the allow-list is refused', async () => {
    const answer = await call(program.driver, 'host:fs.remove', { path: path.join(program.home.path, 'x') });
    assert.equal(answer.ok, false);
    assert.equal(answer.error, 'Host operation host:fs.remove is not allowed');
});

test('files are read inside the home, and neither .. nor a symbolic link leads out of it', async () => {
    const home = program.home.path;
    const outside = path.join(home, '..', 'outside.txt');
    await writeFile(outside, 'outside the home');
    await writeFile(path.join(home, 'inside.txt'), 'inside the home');
    await mkdir(path.join(home, 'links'));
    await symlink(outside, path.join(home, 'links/outside.txt'));

    const inside = await call(program.driver, 'host:fs.read_text', { path: path.join(home, 'inside.txt') });
    assert.deepEqual(inside, { ok: true, value: 'inside the home', error: null });
    for (const refused of [`${home}/../outside.txt`, `${home}/links/outside.txt`]) {
        const answer = await call(program.driver, 'host:fs.read_text', { path: refused });
        assert.equal(answer.error, `Access to ${refused} is not allowed`, refused);
    }
});

test('show_add_download_popup sends the page show-new-download-dialog with its link', async () => {
    const url = 'https://files.example.com/iso/debian-12.iso';
    assert.equal((await call(program.driver, 'show_add_download_popup', { url })).ok, true);
    await waitForEvent(program.driver, 'show-new-download-dialog', (payload) => payload === url);
});

test('log records from before the page was ready are delivered once it is', async () => {
    const record = await readRecord(program.driver);
    const messages = record.events.filter((e) => e.event === 'backend-log').map((e) => e.payload.message);
    assert.ok(
        messages.includes('Corvantile Downloader initialized successfully'),
        `backend-log messages: ${JSON.stringify(messages)}`,
    );
});

test('text written to the clipboard is read back by the page', async () => {
    const text = `copied ${randomUUID()}`;
    assert.equal((await call(program.driver, 'host:clipboard.write_text', { text })).ok, true);
    const read = await program.driver.executeAsyncScript(
        'const done = arguments[0]; navigator.clipboard.readText().then(done, (e) => done(`failed: ${e}`));',
    );
    assert.equal(read, text);
});
