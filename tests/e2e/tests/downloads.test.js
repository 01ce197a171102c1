// Adding a download through the new-download dialog of the real interface: the served file's name and size are
// probed and shown, the download runs, Pause stops its bytes (the saved segments account for every one of them),
// Resume completes it, the file on disk is the served one, and the completion toast shows. A link the server
// answers with an error status is shown as that error at the check.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { By, Key } from 'selenium-webdriver';

import { saveText } from '../harness/artifacts.js';
import { seededBytes, startHttpServer } from '../harness/http_server.js';
import * as ui from '../harness/interface.js';
import { partSizesOf, sum } from '../harness/part_files.js';
import {
    invokeOk,
    setGlobalSpeedLimit,
    sha256,
    sha256OfFile,
    startProduct,
    waitForDownload,
} from '../harness/product.js';
import { waitFor } from '../harness/wait.js';

// Each of the download's connections is paced at this rate, so the whole file takes several seconds.
const ServedRate = 64 * 1024;
// Until the pause has landed the program's own global limit holds the whole download far below that: the file
// would take a minute, so a slow machine's late click still finds it running. The limit goes before the resume.
const LimitUntilPaused = 32 * 1024;
const FileName = 'sample.bin';
const Content = seededBytes('downloads', 2 * 1024 * 1024);
// A paused count must hold this long; a running download gains far more than a byte in that time at ServedRate.
const HeldMs = 600;

/** @type {import('../harness/http_server.js').HttpServer} */
let server;
/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    server = await startHttpServer({ rate: ServedRate });
    program = await startProduct();
});
after(async () => {
    if (program) await saveText('downloads.log', await program.stdout());
    await program?.stop();
    await server?.stop();
});

/** The stored record of the one download. */
async function storedDownload() {
    const [download] = await invokeOk(program.driver, 'get_downloads');
    return download;
}

test('a link added in the dialog is probed, runs, pauses, resumes and completes with the served bytes', async () => {
    const { driver } = program;
    const link = await server.addFile(`/files/${FileName}`, Content);
    await setGlobalSpeedLimit(driver, LimitUntilPaused);

    const dialog = await ui.openNewDownloadDialog(driver);
    await ui.typeLink(dialog, link);
    assert.deepEqual(await ui.waitForProbedFile(dialog), { name: FileName, size: '2.00 MB' });
    await program.screenshot('downloads-probed');
    await ui.startDownload(driver, dialog);

    const percent = (/** @type {ui.RowReading} */ row) => row.percent ?? 0;
    const running = (/** @type {ui.RowReading} */ row) => row.status === 'Downloading' && percent(row) > 0;
    const first = await ui.waitForRow(driver, FileName, 'progress', running);
    await ui.waitForRow(driver, FileName, 'more progress', (row) => percent(row) > percent(first));
    await program.screenshot('downloads-running');

    await ui.chooseRowMenuItem(driver, FileName, 'Pause');
    await waitForDownload(program, 'the download to be paused', (download) => download.status === 'paused');
    const { id } = await storedDownload();
    /** @type {{bytes: number, since: number} | undefined} */
    let reading;
    const held = await waitFor(`the part files to keep their size for ${HeldMs} ms`, async () => {
        const bytes = sum(await partSizesOf(program.home.root, id));
        if (reading?.bytes !== bytes) reading = { bytes, since: performance.now() };
        return performance.now() - reading.since >= HeldMs ? bytes : undefined;
    });
    assert.ok(held > 0 && held < Content.length, `paused with ${held} of ${Content.length} bytes on disk`);
    // What a resume starts from, and what the list shows after a restart: the saved segments and the record's
    // count account for every byte on disk.
    await waitForDownload(program, `the saved record to hold the ${held} bytes on disk`, (download) =>
        download.downloaded === held &&
        download.segments.reduce((sum, segment) => sum + segment.downloaded, 0) === held,
    );
    const paused = await ui.waitForRow(driver, FileName, 'the pause', (row) => row.status === 'Paused');
    assert.ok(percent(paused) > 0 && percent(paused) < 100, `the paused row shows ${paused.percent}%`);
    await program.screenshot('downloads-paused');

    await setGlobalSpeedLimit(driver, null);
    await ui.chooseRowMenuItem(driver, FileName, 'Resume');
    await ui.waitForRow(driver, FileName, 'the completion', (row) => row.status === 'Completed');
    await ui.waitForToast(driver, `Download complete: ${FileName}`);
    await program.screenshot('downloads-completed');

    const download = await storedDownload();
    assert.equal(download.downloaded, Content.length);
    assert.equal(download.size, Content.length);
    assert.equal(await sha256OfFile(path.join(download.destination, download.filename)), sha256(Content));
    assert.equal(sum(await partSizesOf(program.home.root, id)), 0);
});

test('a link the server answers 404 is shown as that error at the check, with no file and no way to add it', async () => {
    const { driver } = program;
    const dialog = await ui.openNewDownloadDialog(driver);
    await ui.typeLink(dialog, server.url('/files/absent.iso'));
    assert.equal(await ui.waitForProbeError(dialog), 'The server answered 404');
    assert.equal((await dialog.findElements(By.css('[data-probe-status="probed"], [data-testid="file-panel"]'))).length, 0);
    await program.screenshot('downloads-probe-404');

    await ui.replaceText(await ui.byRole(dialog, 'textbox', 'URL'), 'not a link');
    assert.equal(await (await ui.byRole(dialog, 'button', 'Start download')).isEnabled(), false);
    await dialog.sendKeys(Key.ESCAPE);
});
