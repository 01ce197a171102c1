// The developer console of the real program: developer mode, turned on in the settings as a user does, shows the
// console, and a record the back end logs afterwards, for an action the test triggers, shows up in it.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { pressControl, waitForNoRole, waitForRole } from '../harness/accessible.js';
import { saveText } from '../harness/artifacts.js';
import { startHttpServer } from '../harness/http_server.js';
import { invokeOk, startProduct } from '../harness/product.js';

const Artifact = 'developer-console';

/** @type {import('../harness/program.js').Program} */
let program;
/** @type {import('../harness/http_server.js').HttpServer} */
let server;
before(async () => {
    server = await startHttpServer();
    program = await startProduct();
});
after(async () => {
    if (program) await saveText(`${Artifact}.log`, await program.stdout());
    await program?.stop();
    await server?.stop();
});

/** @param {string} text */
const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

test('with developer mode on, a record the back end logs after the console opened shows up in it', async () => {
    const { driver } = program;
    await pressControl(driver, ',');
    const settings = await waitForRole(driver, 'dialog', 'Settings');
    await (await waitForRole(driver, 'button', 'Advanced', { within: settings })).click();
    const developerMode = await waitForRole(driver, 'switch', 'Developer mode', { within: settings });
    assert.equal(await developerMode.getAttribute('aria-checked'), 'false');
    await developerMode.click();
    await (await waitForRole(driver, 'button', 'Save changes', { within: settings })).click();
    await waitForNoRole(driver, 'dialog', 'Settings');
    assert.equal((await invokeOk(driver, 'get_settings')).dev_mode, true);

    const consoleList = await waitForRole(driver, 'listbox', 'Developer console');
    const url = await server.addFile(`/files/console-${randomBytes(4).toString('hex')}.bin`, randomBytes(64 * 1024));
    // The record's target, then its message.
    const logged = `[corvantile_downloader_lib::commands] [add_download] URL=${url} `;
    assert.equal(
        (await consoleList.getText()).includes(url),
        false,
        'the link is in the console before the back end logged it',
    );

    await invokeOk(driver, 'add_download', {
        url,
        destination: path.join(program.home.path, 'Downloads'),
        queue_id: '00000000-0000-0000-0000-000000000000',
        start_later: true,
    });
    const entry = await waitForRole(driver, 'option', new RegExp(escapeRegExp(url)), { within: consoleList });
    assert.equal(await entry.getAttribute('data-level'), 'info');
    const text = await entry.getText();
    assert.ok(text.includes(logged), text);
    assert.match(text, /"module": "corvantile_downloader_lib::commands"/);
    await driver.executeScript("arguments[0].scrollIntoView({block: 'center'});", entry);
    await program.screenshot(`${Artifact}-entry`);
});
