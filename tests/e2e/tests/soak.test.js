// The program used for ten minutes as a person uses it: calls from the page with quiet gaps of 5, 15 and 40 s
// between them (WebKit drops the script context of the page's messages after ten quiet seconds, and a reply built
// in a dropped context once crashed the program), a download added in the dialog and completed, the settings
// dialog opened and closed, the language changed there and back, and a reload. At the end the program answers a
// call within a second, and it holds no more than 50 MiB above what it held after its first minute.
// CV_E2E_SOAK_MS shortens or lengthens the run (a quick look: 120000).

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { Key } from 'selenium-webdriver';

import { choose, pressControl, waitForNoRole, waitForRole } from '../harness/accessible.js';
import { saveText } from '../harness/artifacts.js';
import { catalogue } from '../harness/catalogue.js';
import { seededBytes, startHttpServer } from '../harness/http_server.js';
import * as ui from '../harness/interface.js';
import { residentBytes, timedCall } from '../harness/measures.js';
import { reloadProduct, sha256, sha256OfFile, startProduct, waitForDownload } from '../harness/product.js';
import { pause } from '../harness/wait.js';

const SoakMs = Number(process.env.CV_E2E_SOAK_MS ?? 10 * 60 * 1000);
const QuietGapsMs = [5000, 15000, 40000];
// The memory the program holds once started and used for a minute is the baseline of its growth.
const BaselineAfterMs = 60 * 1000;
const GrowthLimitBytes = 50 * 1024 * 1024;
const AnswerLimitMs = 1000;
// A call answers far sooner; this only keeps a lost answer from holding the test until CTest's timeout.
const CallTimeoutMs = 30000;
// Paced so that each download runs for a few seconds, with progress events meanwhile.
const ServedRate = 256 * 1024;
const Content = seededBytes('soak', 1024 * 1024);
const LanguageOption = { en: 'English', fr: 'Français (French)' };

/** @type {import('../harness/http_server.js').HttpServer} */
let server;
/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    server = await startHttpServer({ rate: ServedRate });
    program = await startProduct();
    await program.driver.manage().setTimeouts({ script: CallTimeoutMs });
});
after(async () => {
    if (program) await saveText('soak.log', await program.stdout());
    await program?.stop();
    await server?.stop();
});

let downloads = 0;
async function addAndCompleteDownload() {
    const { driver } = program;
    const name = `soak-${++downloads}.bin`;
    const link = await server.addFile(`/files/${name}`, Content);
    const dialog = await ui.openNewDownloadDialog(driver);
    await ui.typeLink(dialog, link);
    await ui.waitForProbedFile(dialog);
    await ui.startDownload(driver, dialog);
    const done = await waitForDownload(
        program,
        `${name} to complete`,
        (download) => download.filename === name && download.status === 'completed',
    );
    assert.equal(await sha256OfFile(`${done.destination}/${name}`), sha256(Content));
}

async function openAndCloseSettings() {
    const dialog = await ui.openSettings(program.driver, 'Downloads');
    await program.driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitForNoRole(program.driver, 'dialog', 'Settings');
    assert.ok(!(await dialog.isDisplayed().catch(() => false)));
}

/** Chooses another language in the settings as a user does, and saves it. */
async function changeLanguage(/** @type {'en' | 'fr'} */ from, /** @type {'en' | 'fr'} */ to) {
    const { driver } = program;
    const [was, now] = [catalogue(from), catalogue(to)];
    await pressControl(driver, ',');
    const settings = await waitForRole(driver, 'dialog', was('settings.title'));
    await (await waitForRole(driver, 'button', was('settings.tabs.appearance'), { within: settings })).click();
    await choose(driver, await waitForRole(driver, 'combobox', was('settings.language')), LanguageOption[to]);
    const shown = await waitForRole(driver, 'dialog', now('settings.title'));
    await (await waitForRole(driver, 'button', now('settings.saveChanges'), { within: shown })).click();
    await waitForNoRole(driver, 'dialog', now('settings.title'));
}

// Each round: a quiet gap, a call, then one of these in turn. Steps that find controls by their English names
// run while the interface speaks English.
const Activities = [
    ['a download added and completed', addAndCompleteDownload],
    ['the settings dialog opened and closed', openAndCloseSettings],
    ['French chosen', () => changeLanguage('en', 'fr')],
    ['a reload', () => reloadProduct(program)],
    ['English chosen again', () => changeLanguage('fr', 'en')],
];

test('the program lives through ten minutes of use with quiet gaps, and still answers at once', async () => {
    const started = performance.now();
    const elapsedMs = () => performance.now() - started;
    /** @type {number | undefined} */
    let baseline;
    const log = [];
    for (let round = 0; elapsedMs() < SoakMs || round < Activities.length; round++) {
        const gap = QuietGapsMs[round % QuietGapsMs.length];
        await pause(gap);
        const took = await timedCall(program, `after ${gap / 1000} s of quiet (round ${round + 1})`);
        const [what, act] = Activities[round % Activities.length];
        await act();
        if (baseline === undefined && elapsedMs() >= BaselineAfterMs) baseline = await residentBytes(program);
        log.push(`${Math.round(elapsedMs() / 1000)} s: quiet ${gap / 1000} s, answer ${took} ms, ${what}`);
    }
    const last = await timedCall(program, 'at the end');
    const resident = await residentBytes(program);
    assert.ok(baseline !== undefined);
    log.push(`the last call: ${last} ms; resident after a minute ${baseline >> 20} MiB, at the end ${resident >> 20} MiB`);
    await saveText('soak-rounds.txt', `${log.join('\n')}\n`);
    assert.ok(last <= AnswerLimitMs, `the last call took ${last} ms`);
    assert.ok(
        resident - baseline <= GrowthLimitBytes,
        `resident memory grew from ${baseline >> 20} MiB after the first minute to ${resident >> 20} MiB`,
    );
    await program.screenshot('soak-end');
});
