// Quitting while a download runs: Quit ends the program with status 0 and leaves none of its processes, WebKit's
// included, and the download's part files keep what had arrived.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { readdir, stat } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { By } from 'selenium-webdriver';

import { saveTextArtifact } from '../harness/artifacts.js';
import { catalogue } from '../harness/catalogue.js';
import * as bus from '../harness/dbus.js';
import { makeHome } from '../harness/home.js';
import { startHttpServer } from '../harness/http_server.js';
import { childrenOf, isRunning, processEntry } from '../harness/processes.js';
import { invokeOk, startProduct, waitForDownload } from '../harness/product.js';
import { waitFor } from '../harness/wait.js';

const FileName = 'interrupted.bin';
// Four segments of 1 MiB at 128 KiB/s each: about eight seconds in all, so a quit finds it mid-way.
const FileSize = 4 * 1024 * 1024;
const ServedRate = 128 * 1024;
const DefaultQueueId = '00000000-0000-0000-0000-000000000000';
const TrayItemPath = bus.trayItemPath('corvantile-tray');
// The kernel keeps 15 characters of a command name.
const WebProcessName = 'WebKitWebProcess'.slice(0, 15);
const t = catalogue('en');

const content = randomBytes(FileSize);
/** @type {import('../harness/http_server.js').HttpServer} */
let server;
/** @type {string} */
let fileUrl;
before(async () => {
    server = await startHttpServer({ rate: ServedRate });
    fileUrl = await server.addFile(`/${FileName}`, content);
});
after(() => server?.stop());

/** @type {import('../harness/home.js').Home[]} */
const homes = [];
after(() => Promise.all(homes.map((home) => home.remove())));

/**
 * Chooses the tray menu's Quit item by its label, as the desktop's menu does.
 * @param {import('../harness/program.js').Program} program
 */
async function quitFromTray(program) {
    const quit = await waitFor(
        'the tray menu to offer Quit',
        async () => (await bus.trayLayout(program.session, TrayItemPath)).find((item) => item.label === t('tray.quit')),
        { describe: program.describe },
    );
    await bus.clickTrayItem(program.session, TrayItemPath, quit.id);
}

const QuitWays = [{ name: "the tray's Quit", step: 'tray-quit', quit: quitFromTray }];

/**
 * The sizes of the download's part files ({id}_segment_{i}.part) anywhere under the home's folder, summed.
 * @param {import('../harness/home.js').Home} home
 * @param {string} id
 */
async function partBytesOf(home, id) {
    const pattern = new RegExp(`^${id}_segment_\\d+\\.part$`);
    const entries = await readdir(home.root, { recursive: true, withFileTypes: true });
    const parts = entries.filter((entry) => entry.isFile() && pattern.test(entry.name));
    const sizes = await Promise.all(parts.map(async (entry) => (await stat(path.join(entry.path, entry.name))).size));
    return sizes.reduce((sum, size) => sum + size, 0);
}

/**
 * The download's row as the list shows it, found by its file name.
 * @param {import('selenium-webdriver').WebDriver} driver
 */
async function findRow(driver) {
    const named = `[.//*[@data-filename][normalize-space(.)='${FileName}']]`;
    return driver.findElement(By.xpath(`//*[@data-download-item]${named}`));
}

/**
 * What the row shows: its status badge, its line of bytes and speed, its progress bar's percentage (while it has
 * one).
 * @param {import('selenium-webdriver').WebDriver} driver
 */
async function readRow(driver) {
    const row = await findRow(driver);
    const [bar] = await row.findElements(By.css('[role="progressbar"]'));
    return {
        badge: await row.findElement(By.css('[data-status-badge]')).getText(),
        info: await row.findElement(By.css('[data-info-line]')).getText(),
        percent: bar ? Number(await bar.getAttribute('aria-valuenow')) : undefined,
    };
}

for (const way of QuitWays) {
    test(`${way.name} during a download ends the program with 0 and leaves none of its processes`, async () => {
        const home = await makeHome();
        homes.push(home);
        const destination = path.join(home.path, 'Downloads');
        const program = await startProduct({ home });
        try {
            const added = await invokeOk(program.driver, 'add_download', {
                url: fileUrl,
                destination,
                queue_id: DefaultQueueId,
            });
            await waitForDownload(
                program,
                'the first bytes to arrive',
                (download) => download.id === added.id && download.status === 'downloading' && download.downloaded > 0,
            );
            await waitFor(
                'the row to show the download running',
                async () => (await readRow(program.driver)).badge === t('status.downloading'),
            );
            await program.screenshot(`quit_and_restart-${way.step}-running`);

            const programProcess = processEntry(await waitFor('the program process', () => program.pid()));
            assert.ok(programProcess, 'the program ended before its quit');
            const children = childrenOf(programProcess.pid);
            assert.ok(
                children.some((child) => child.name === WebProcessName),
                `no ${WebProcessName} among ${JSON.stringify(children)}`,
            );

            await way.quit(program);
            assert.equal(await program.exitStatus(), 0);
            const processes = [programProcess, ...children];
            await waitFor('the program and its WebKit processes to end', () => !processes.some(isRunning), {
                describe: () => `still running: ${JSON.stringify(processes.filter(isRunning))}`,
            });

            const partBytes = await partBytesOf(home, added.id);
            assert.ok(partBytes > 0 && partBytes < FileSize, `the part files hold ${partBytes} of ${FileSize} bytes`);
        } finally {
            await saveTextArtifact(`quit_and_restart-${way.step}.log`, await program.stdout());
            await program.stop();
        }
    });
}
