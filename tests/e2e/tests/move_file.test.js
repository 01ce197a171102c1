// Moving a completed download's file from the details dialog, the folder typed in its location editor: the file
// moves on disk and the record follows; a folder that already holds another file of that name is refused with an
// error toast, and neither file nor the record changes.

import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { By } from 'selenium-webdriver';

import { saveText } from '../harness/artifacts.js';
import { seededBytes, startHttpServer } from '../harness/http_server.js';
import * as ui from '../harness/interface.js';
import { invokeOk, sha256, sha256OfFile, startProduct, waitForDownload } from '../harness/product.js';
import { waitFor } from '../harness/wait.js';

const DefaultQueueId = '00000000-0000-0000-0000-000000000000';
const FileName = 'notes.bin';
const Content = seededBytes('move file', 192 * 1024);
const OtherContent = seededBytes('the other file', 64 * 1024);

/** @type {import('../harness/http_server.js').HttpServer} */
let server;
/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    server = await startHttpServer();
    program = await startProduct();
});
after(async () => {
    if (program) await saveText('move_file.log', await program.stdout());
    await program?.stop();
    await server?.stop();
});

/**
 * The details dialog's location editor: opens it with "Edit", types the folder and asks to move the file there.
 * @param {import('selenium-webdriver').WebElement} details
 * @param {string} folder
 */
async function moveTo(details, folder) {
    await (await ui.byRole(details, 'button', 'Edit')).click();
    await ui.replaceText(await ui.byRole(details, 'textbox', 'Save location'), folder);
    await (await ui.byRole(details, 'button', 'Move file')).click();
}

/**
 * Waits for the details dialog to show `folder` as the download's location (the editor closed).
 * @param {import('selenium-webdriver').WebElement} details
 * @param {string} folder
 */
function waitForLocation(details, folder) {
    let shown = '';
    return waitFor(
        `the details to show the location ${folder}`,
        async () => {
            const [location] = await details.findElements(By.css('[data-testid="details-location"]'));
            shown = location ? await location.getText() : '(the editor is open)';
            return shown === folder;
        },
        { describe: () => `shown: ${shown}` },
    );
}

test('a completed file moves to a typed folder, and a folder holding a file of its name is refused', async () => {
    const { driver } = program;
    const firstFolder = path.join(program.home.path, 'Downloads', 'first');
    const newFolder = path.join(program.home.path, 'Archive', '2026');
    const takenFolder = path.join(program.home.path, 'Taken');
    const link = await server.addFile(`/files/${FileName}`, Content);
    await invokeOk(driver, 'add_download', { url: link, destination: firstFolder, queue_id: DefaultQueueId });
    await waitForDownload(program, 'the download to complete', (download) => download.status === 'completed');
    await ui.waitForRow(driver, FileName, 'the completion', (row) => row.status === 'Completed');

    const details = await ui.openDetails(driver, FileName);
    await waitForLocation(details, firstFolder);
    await moveTo(details, newFolder);
    await ui.waitForToast(driver, 'File moved.');
    await program.screenshot('move_file-moved');
    await waitForLocation(details, newFolder);
    assert.equal(existsSync(path.join(firstFolder, FileName)), false);
    assert.equal(await sha256OfFile(path.join(newFolder, FileName)), sha256(Content));
    await waitForDownload(program, 'the record to name the new folder', (download) => download.destination === newFolder);

    await mkdir(takenFolder);
    await writeFile(path.join(takenFolder, FileName), OtherContent);
    await moveTo(details, takenFolder);
    await ui.waitForToast(
        driver,
        `Could not update the destination: A different file already exists: ${path.join(takenFolder, FileName)}`,
    );
    await program.screenshot('move_file-refused');
    // The editor stays open with the refused folder; the record, and so the dialog once the editor closes, keep
    // the folder the file is in.
    assert.equal(await (await ui.byRole(details, 'textbox', 'Save location')).getAttribute('value'), takenFolder);
    await (await ui.byRole(details, 'button', 'Cancel')).click();
    await waitForLocation(details, newFolder);
    assert.equal(await sha256OfFile(path.join(newFolder, FileName)), sha256(Content));
    assert.equal(await sha256OfFile(path.join(takenFolder, FileName)), sha256(OtherContent));
    const [stored] = await invokeOk(driver, 'get_downloads');
    assert.deepEqual([stored.destination, stored.status], [newFolder, 'completed']);
});
