// A deep link given to a second start of the product: the second start hands it to the running program and exits
// 0, and the running program shows its hidden window with the new-download dialog holding the link, probed.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { after, before, test } from 'node:test';

import { waitForRole } from '../harness/accessible.js';
import { config } from '../harness/config.js';
import { startHttpServer } from '../harness/http_server.js';
import { startProduct } from '../harness/product.js';
import { waitFor } from '../harness/wait.js';
import { isWindowShown, WindowTitle } from '../harness/x11.js';

const Artifact = 'product-deep-link';

/** @type {import('../harness/program.js').Program} */
let program;
/** @type {import('../harness/http_server.js').HttpServer} */
let server;
before(async () => {
    server = await startHttpServer();
    program = await startProduct();
});
after(async () => {
    await program?.stop();
    await server?.stop();
});

test('a second start with an add-download link exits 0 and the running program opens the dialog with it', async () => {
    const url = await server.addFile('/files/linked file.bin', randomBytes(128 * 1024));
    const sent = await program.session.run(config.sendDeleteWindow, [WindowTitle]);
    assert.equal(sent.status, 0, sent.stderr);
    await waitFor('the window to be hidden', async () => !(await isWindowShown(program.session)));

    const second = await program.session.run(config.program, [
        `corvantile-downloader://add-download?url=${encodeURIComponent(url)}`,
    ]);
    assert.equal(second.status, 0, `${second.stdout}${second.stderr}`);

    await waitFor('the window to be shown', () => isWindowShown(program.session), { describe: program.describe });
    const dialog = await waitForRole(program.driver, 'dialog', 'New download');
    const link = await waitForRole(program.driver, 'textbox', 'URL', { within: dialog });
    assert.equal(await link.getAttribute('value'), url);
    // The running program probed the link: the dialog names the served file and its size.
    const dialogText = () => dialog.getAttribute('textContent');
    const probed = (/** @type {string} */ text) => text.includes('linked file.bin') && text.includes('128.00 KB');
    await waitFor('the link to be probed', async () => probed(await dialogText()), {
        describe: async () => `dialog: ${await dialogText()}`,
    });
    await program.screenshot(`${Artifact}-dialog`);
});
