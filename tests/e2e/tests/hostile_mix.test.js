// What local clients and a faulty page can send the running program in a short while: batch dialogs of 10,000
// links over the browser-integration server while the page works through the one before, a batch over the limit,
// imports of megabytes of brackets, and malformed page messages of 10 MB. The program refuses what it must,
// logs no more than an excerpt of a dropped message, holds less than 400 MiB afterwards and answers the page's
// next call within a second. Under the sanitizers the mix is a tenth as large and nothing is measured: they make
// every step far slower and keep freed memory on purpose.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { Key } from 'selenium-webdriver';

import { waitForNoRole, waitForRole } from '../harness/accessible.js';
import { saveText } from '../harness/artifacts.js';
import { catalogue } from '../harness/catalogue.js';
import { config } from '../harness/config.js';
import { logLines } from '../harness/logs.js';
import { residentBytes, timedCall } from '../harness/measures.js';
import { freePort } from '../harness/ports.js';
import { startProduct } from '../harness/product.js';
import { waitFor } from '../harness/wait.js';

const Share = config.sanitized ? 10 : 1;
const MaxBatchLinks = 10000;
const Batches = 6;
const LinksPerBatch = MaxBatchLinks / Share;
const Imports = 20 / Share;
const ImportBytes = 5 * 1024 * 1024;
const MalformedMessages = 20 / Share;
const MalformedBytes = 10 * 1024 * 1024;
const ResidentLimitBytes = 400 * 1024 * 1024;
const AnswerLimitMs = 1000;
// A log line of a dropped message: its reason and an excerpt of at most 200 bytes, with the time and target.
const DroppedLineLimit = 600;
// A call answers far sooner; this only keeps a lost answer from holding the test until CTest's timeout.
const CallTimeoutMs = 60000;
const DeepImportRefusal = 'Serialization error: arrays and objects nest deeper than 64';
const Dropped = 'Dropped a malformed message of the page';
const t = catalogue('en');

/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    program = await startProduct();
    await program.driver.manage().setTimeouts({ script: CallTimeoutMs });
});
after(async () => {
    if (program) await saveText('hostile-mix.log', await program.stdout());
    await program?.stop();
});

/**
 * Posts a batch of links to the program's browser-integration server, as the browser extension does.
 * @param {string[]} urls
 */
async function postBatch(urls) {
    const answer = await fetch(`http://127.0.0.1:${program.home.port}/api/show-dialog/batch`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ urls }),
    });
    return { status: answer.status, body: await answer.text() };
}

/** Imports `bytes` of '[' through the page's host object: the text is made in the page, not sent by the driver. */
function deepImport(bytes) {
    return program.driver.executeAsyncScript(
        `const [bytes, done] = arguments;
         window.__CORVANTILE_HOST__.invoke('import_data', { data: '['.repeat(bytes) }).then(
             () => done({ ok: true }),
             (error) => done({ ok: false, error: String(error?.message ?? error) }));`,
        bytes,
    );
}

/** Posts calls whose id is no whole number, each with `bytes` of padding, straight to the program's handler. */
function postMalformed(count, bytes) {
    return program.driver.executeScript(
        `const [count, bytes] = arguments;
         const pad = 'x'.repeat(bytes);
         for (let i = 0; i < count; i++) {
             const message = { id: 'call ' + i, cmd: 'get_settings', args: { pad } };
             window.webkit.messageHandlers.corvantile.postMessage(message);
         }`,
        count,
        bytes,
    );
}

async function droppedLines() {
    return logLines(await program.stdout()).filter((line) => line.includes(Dropped));
}

/** @type {number | undefined} */
let residentAfterMix;

/** @param {number} bytes */
const mib = (bytes) => `${Math.round(bytes / (1024 * 1024))} MiB`;

test('the program refuses the hostile mix, logs excerpts of what it drops and answers at once', async () => {
    const report = [`share of the mix: 1/${Share}`];
    const noteResident = async (/** @type {string} */ when) => {
        const resident = await residentBytes(program);
        report.push(`resident ${when}: ${mib(resident)}`);
        return resident;
    };
    await noteResident('at the start');
    // The dialog probes each link in turn: they go to a port where nothing listens, and are refused at once.
    const closedPort = await freePort();
    const links = Array.from(
        { length: LinksPerBatch },
        (_, index) => `http://127.0.0.1:${closedPort}/archive/part-${String(index).padStart(5, '0')}.bin`,
    );
    for (let round = 0; round < Batches; round++) {
        const answer = await postBatch(links);
        assert.deepEqual(answer, { status: 200, body: '{"success":true,"error":null}' }, `batch ${round + 1}`);
    }
    const tooMany = Array.from({ length: MaxBatchLinks + 1 }, (_, index) => `${links[0]}?${index}`);
    assert.deepEqual(await postBatch(tooMany), {
        status: 413,
        body: `Too many links: a batch dialog takes at most ${MaxBatchLinks} links, the request has ${tooMany.length}`,
    });
    const dialog = await waitForRole(program.driver, 'dialog', t('batchImport.title'), { timeoutMs: 30000 });
    await noteResident(`after ${Batches} batches of ${LinksPerBatch} links`);

    for (let round = 0; round < Imports; round++) {
        const answer = await deepImport(ImportBytes);
        assert.deepEqual(answer, { ok: false, error: DeepImportRefusal }, `import ${round + 1}`);
    }
    await noteResident(`after ${Imports} imports of ${mib(ImportBytes)}`);

    await postMalformed(MalformedMessages, MalformedBytes);
    const dropped = await waitFor(
        `${MalformedMessages} malformed messages to be dropped`,
        async () => {
            const lines = await droppedLines();
            return lines.length >= MalformedMessages && lines;
        },
        { timeoutMs: 60000, describe: async () => `dropped so far: ${(await droppedLines()).length}` },
    );
    assert.equal(dropped.length, MalformedMessages);
    for (const line of dropped) {
        assert.ok(line.length <= DroppedLineLimit, `a dropped message is logged whole: ${line.slice(0, 300)}…`);
        const length = Number(/… \((\d+) bytes\)$/.exec(line)?.[1]);
        assert.ok(length > MalformedBytes, `the line names the message's length: ${line}`);
    }

    // The page stops probing the batch's links once its dialog is closed.
    await program.driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitForNoRole(program.driver, 'dialog', t('batchImport.title'));
    assert.ok(!(await dialog.isDisplayed().catch(() => false)));

    residentAfterMix = await noteResident(`after ${MalformedMessages} malformed messages of ${mib(MalformedBytes)}`);
    const took = await timedCall(program, 'after the mix');
    report.push(`the next call: ${took} ms`);
    await saveText('hostile-mix.txt', `${report.join('\n')}\n`);
    assert.ok(config.sanitized || took <= AnswerLimitMs, `the call after the mix took ${took} ms`);
});

// About 150 MiB of it are the mapped libraries; the mix itself may leave some 30 MiB more than the start.
test('the program holds less than 400 MiB after the hostile mix', () => {
    assert.ok(residentAfterMix !== undefined, 'the mix did not run to its end');
    assert.ok(config.sanitized || residentAfterMix < ResidentLimitBytes, `the program holds ${mib(residentAfterMix)}`);
});
