// A file behind a login: the new-download dialog's probe says so, the added download is refused with 401, the
// login prompt opens for the server's host, and signing in retries the download to completion with the login saved
// for plain http.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { saveText } from '../harness/artifacts.js';
import { seededBytes, startHttpServer } from '../harness/http_server.js';
import { waitForNoRole } from '../harness/accessible.js';
import { catalogue } from '../harness/catalogue.js';
import * as ui from '../harness/interface.js';
import { invokeOk, sha256, sha256OfFile, startProduct, waitForDownload } from '../harness/product.js';

const Login = { prefix: '/private/', user: 'ana', password: 'pa:ss word' };
const FileName = 'report.bin';
const Content = seededBytes('site logins', 256 * 1024);
const Host = '127.0.0.1';

/** @type {import('../harness/http_server.js').HttpServer} */
let server;
/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    server = await startHttpServer({ basicAuth: [Login] });
    program = await startProduct();
});
after(async () => {
    if (program) await saveText('site_logins.log', await program.stdout());
    await program?.stop();
    await server?.stop();
});

test('a protected file probes as "Login required", fails with 401, and the prompt signs in and completes it', async () => {
    const { driver } = program;
    const link = await server.addFile(`${Login.prefix}${FileName}`, Content);

    const dialog = await ui.openNewDownloadDialog(driver);
    await ui.typeLink(dialog, link);
    assert.match(await ui.waitForLoginRequired(dialog), /^Login required/);
    await program.screenshot('site_logins-probed');
    await ui.startDownload(driver, dialog);

    await ui.waitForToast(driver, `Login required for ${Host}`);
    const failed = await ui.waitForRow(driver, FileName, 'the refusal', (row) => row.status === 'Failed');
    // The row says the known failure in the interface's words; the back end's own text is kept for the details.
    assert.deepEqual(failed.info, ['0 B', catalogue('en')('backendErrors.loginRequired', { site: Host })]);
    const prompt = await ui.byRole(driver, 'dialog', 'Login required');
    assert.match(await prompt.getText(), new RegExp(`The server at ${Host.replaceAll('.', '\\.')} requires a login`));
    await program.screenshot('site_logins-prompt');

    await (await ui.byRole(prompt, 'textbox', 'Username')).sendKeys(Login.user);
    await (await ui.byRole(prompt, 'textbox', 'Password')).sendKeys(Login.password);
    await (await ui.byRole(prompt, 'button', 'Sign in and retry')).click();
    await waitForNoRole(driver, 'dialog', 'Login required');
    await ui.waitForRow(driver, FileName, 'the completion', (row) => row.status === 'Completed');
    await program.screenshot('site_logins-completed');

    const download = await waitForDownload(program, 'the stored completion', (stored) => stored.status === 'completed');
    assert.equal(await sha256OfFile(path.join(download.destination, download.filename)), sha256(Content));
    const logins = await invokeOk(driver, 'get_credentials');
    assert.deepEqual(
        logins.map(({ domain, protocol, username, password, enabled }) => ({
            domain,
            protocol,
            username,
            password,
            enabled,
        })),
        [{ domain: Host, protocol: 'http', username: Login.user, password: Login.password, enabled: true }],
    );
});
