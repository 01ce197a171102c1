// What the user hands the program reaches it unchanged and once: links pasted outside a text field open the
// new-download dialog whole, whatever characters they hold, and a double click on "Start download" adds one
// download.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { By } from 'selenium-webdriver';

import { waitForNoRole } from '../harness/accessible.js';
import { seededBytes, startHttpServer } from '../harness/http_server.js';
import * as ui from '../harness/interface.js';
import { invokeOk, startProduct, waitForDownload } from '../harness/product.js';
import { waitFor } from '../harness/wait.js';

// Paths and queries whose characters would end a link in running text (the links are the local server's).
const WholeLinkEnds = ['/f?a={b}|c', '/get?files[]=a.zip', '/p/a^b`c.bin'];
const FileName = 'f.bin';

/** @type {import('../harness/http_server.js').HttpServer} */
let server;
/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    server = await startHttpServer();
    program = await startProduct();
});
after(async () => {
    await program?.stop();
    await server?.stop();
});

/** Pastes `link` onto the page as the browser does, as a uri-list; true when the page took the paste over. */
function paste(/** @type {string} */ link) {
    return program.driver.executeScript(
        `const data = new DataTransfer();
         data.setData('text/uri-list', arguments[0] + '\\r\\n');
         data.setData('text/plain', arguments[0]);
         const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
         document.body.dispatchEvent(event);
         return event.defaultPrevented;`,
        link,
    );
}

test('a pasted link reaches the new-download dialog whole', async () => {
    const { origin } = new URL(await server.addFile('/f', seededBytes('pasted', 1024)));
    for (const link of WholeLinkEnds.map((end) => `${origin}${end}`)) {
        assert.equal(await paste(link), true, link);
        const dialog = await ui.byRole(program.driver, 'dialog', 'New download');
        const field = await dialog.findElement(By.css('#url'));
        await waitFor(`the dialog to show ${link}`, async () => (await field.getAttribute('value')) === link);
        await (await ui.byRole(dialog, 'button', 'Cancel')).click();
        await waitForNoRole(program.driver, 'dialog', 'New download');
    }
});

test('a double click on "Start download" adds the download once', async () => {
    const { driver } = program;
    const link = await server.addFile(`/files/${FileName}`, seededBytes('typed-links', 256 * 1024));
    const dialog = await ui.openNewDownloadDialog(driver);
    await ui.typeLink(dialog, link);
    await ui.waitForProbedFile(dialog);
    const start = await ui.byRole(dialog, 'button', 'Start download');
    await driver.actions().doubleClick(start).perform();
    await waitForNoRole(driver, 'dialog', 'New download');
    await waitForDownload(program, 'the download to complete', (download) => download.status === 'completed');
    // A second add would have been sent with the first click's; both are in the list by the time one completes.
    const names = (await invokeOk(driver, 'get_downloads')).map((/** @type {{filename: string}} */ d) => d.filename);
    assert.deepEqual(names, [FileName]);
});
