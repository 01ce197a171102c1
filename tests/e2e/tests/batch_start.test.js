// A batch added with "Start immediately" in the real window: its downloads' status events come before the
// command's answer, which holds the records as they were saved ("queued"), and the rows still show each download
// running, with its progress, as the back end has it.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { By } from 'selenium-webdriver';

import { saveText } from '../harness/artifacts.js';
import { catalogue } from '../harness/catalogue.js';
import { seededBytes, startHttpServer } from '../harness/http_server.js';
import * as ui from '../harness/interface.js';
import { invokeOk, setGlobalSpeedLimit, startProduct } from '../harness/product.js';
import { waitFor } from '../harness/wait.js';

const t = catalogue('en');
// Three downloads run at once (the default allows four) and stay running for the whole test.
const FileNames = ['first.bin', 'second.bin', 'third.bin'];
const GlobalLimit = 48 * 1024;

/** @type {import('../harness/http_server.js').HttpServer} */
let server;
/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    server = await startHttpServer({ rate: 64 * 1024 });
    program = await startProduct();
});
after(async () => {
    if (program) await saveText('batch_start.log', await program.stdout());
    await program?.stop();
    await server?.stop();
});

test('a batch started at once shows its rows downloading, with progress', async () => {
    const { driver } = program;
    const links = [];
    for (const [n, name] of FileNames.entries()) {
        links.push(await server.addFile(`/files/${name}`, seededBytes(`batch-${n}`, 2 * 1024 * 1024)));
    }
    await setGlobalSpeedLimit(driver, GlobalLimit);

    const toolbar = await driver.findElement(By.css('nav[aria-label="Main toolbar"]'));
    await (await ui.byRole(toolbar, 'button', 'Add')).click();
    await (await ui.byRole(driver, 'menuitem', t('menu.importLinks'))).click();
    const dialog = await ui.byRole(driver, 'dialog', t('batchImport.title'));
    await (await dialog.findElement(By.css('textarea'))).sendKeys(links.join(' '));
    await (await ui.byRole(dialog, 'button', t('batchImport.review'))).click();
    const add = await ui.byRole(dialog, 'button', t('batchImport.addN', { n: String(FileNames.length) }));
    const probing = () => driver.findElements(By.css('[data-testid="batch-row-loading"]'));
    await waitFor('every link to be probed', async () => (await probing()).length === 0);
    await (await ui.byRole(dialog, 'switch', t('batchImport.startImmediately'))).click();
    await add.click();

    const running = (/** @type {ui.RowReading} */ row) => row.status === 'Downloading' && (row.percent ?? 0) > 0;
    for (const name of FileNames) await ui.waitForRow(driver, name, 'progress', running);
    await program.screenshot('batch-start-running');

    const stored = await invokeOk(driver, 'get_downloads');
    assert.deepEqual(
        stored.map((/** @type {any} */ download) => download.status),
        FileNames.map(() => 'downloading'),
    );
});
