// Quitting while a download runs, and the next start on the same data. Quit, from the tray or from the menu bar,
// ends the program with status 0 and leaves none of its processes, WebKit's included. The next start shows the
// list again: the interrupted download paused and standing still, counting the bytes its part files held at the
// quit, and a resume from the row completes the served file byte for byte from those parts.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { By } from 'selenium-webdriver';

import { saveText } from '../harness/artifacts.js';
import { catalogue } from '../harness/catalogue.js';
import * as bus from '../harness/dbus.js';
import { makeHome } from '../harness/home.js';
import * as ui from '../harness/interface.js';
import { startHttpServer } from '../harness/http_server.js';
import { logLines } from '../harness/logs.js';
import { partSizesOf, sum } from '../harness/part_files.js';
import { childrenOf, isRunning, processEntry } from '../harness/processes.js';
import {
    invokeOk,
    setGlobalSpeedLimit,
    sha256,
    sha256OfFile,
    startProduct,
    waitForDownload,
} from '../harness/product.js';
import { waitFor } from '../harness/wait.js';

const FileName = 'interrupted.bin';
// Four segments (the default count) of 1 MiB at 48 KiB/s each: the resume after the restart takes about twenty
// seconds.
const FileSize = 4 * 1024 * 1024;
const SegmentLength = FileSize / 4;
const ServedRate = 48 * 1024;
// Until the quit, the program's own limit for all downloads holds the file to over two minutes, so that the quit
// finds it mid-way however long a loaded machine takes over the steps before it.
const LimitUntilQuit = 32 * 1024;
const DefaultQueueId = '00000000-0000-0000-0000-000000000000';
const TrayItemPath = bus.trayItemPath('corvantile-tray');
// The action behind the menu bar's standard Quit item.
const MenuBarQuit = 'role-quit';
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
 * What a quit left behind for the next start.
 * @typedef {object} Interrupted
 * @property {import('../harness/home.js').Home} home
 * @property {string} id           the download's id
 * @property {string} destination  its folder
 * @property {number[]} partSizes  what each segment's part file held after the program had ended
 */
/** @type {Interrupted | undefined} */
let interrupted;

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

/**
 * Activates the menu bar's Quit (the application action GTK's menu bar activates).
 * @param {import('../harness/program.js').Program} program
 */
async function quitFromMenuBar(program) {
    const actions = () => bus.busAnswer(program.session, bus.AppPath, 'org.gtk.Actions.List');
    await waitFor('the menu bar to offer Quit', async () => (await actions()).includes(`'${MenuBarQuit}'`), {
        describe: program.describe,
    });
    await bus.busAnswer(program.session, bus.AppPath, 'org.gtk.Actions.Activate', [MenuBarQuit, '[]', '{}']);
}

const QuitWays = [
    { name: "the tray's Quit", step: 'tray-quit', quit: quitFromTray },
    { name: "the menu bar's Quit", step: 'menu-bar-quit', quit: quitFromMenuBar },
];

/**
 * Where each segment's first request of the run in `log` starts (its Range), by segment.
 * @param {string} log
 */
function firstRangeStarts(log) {
    /** @type {number[]} */
    const starts = [];
    for (const line of logLines(log)) {
        const [, segment, start] = /Segment (\d+) requesting range: bytes=(\d+)-/.exec(line) ?? [];
        if (segment !== undefined) starts[Number(segment)] ??= Number(start);
    }
    return starts;
}

for (const way of QuitWays) {
    test(`${way.name} during a download ends the program with 0 and leaves none of its processes`, async () => {
        const home = await makeHome();
        homes.push(home);
        const destination = path.join(home.path, 'Downloads');
        const program = await startProduct({ home });
        try {
            await setGlobalSpeedLimit(program.driver, LimitUntilQuit);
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
            await ui.waitForRow(program.driver, FileName, 'the download running', (row) =>
                row.status === t('status.downloading'),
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

            const partSizes = await partSizesOf(home.root, added.id);
            assert.ok(
                sum(partSizes) > 0 && sum(partSizes) < FileSize,
                `the part files hold ${JSON.stringify(partSizes)} of ${FileSize} bytes`,
            );
            interrupted ??= { home, id: added.id, destination, partSizes };
        } finally {
            await saveText(`quit_and_restart-${way.step}.log`, await program.stdout());
            await program.stop();
        }
    });
}

test('the next start shows the interrupted download paused with its bytes, and a resume completes it', async () => {
    assert.ok(interrupted, 'the quit during the download did not end as it should, so there is nothing to restart');
    const { home, id, destination, partSizes } = interrupted;
    const partBytes = sum(partSizes);
    const program = await startProduct({ home });
    try {
        const list = await invokeOk(program.driver, 'get_downloads');
        assert.deepEqual(
            list.map((download) => ({
                id: download.id,
                filename: download.filename,
                status: download.status,
                size: download.size,
                downloaded: download.downloaded,
            })),
            [{ id, filename: FileName, status: 'paused', size: FileSize, downloaded: partBytes }],
        );

        // As the user sees it: the row paused, without a speed, at the share of the bytes kept; no speed in all.
        const paused = await ui.waitForRow(program.driver, FileName, 'the download paused', (row) =>
            row.status === t('status.paused'),
        );
        assert.doesNotMatch(paused.info.join(' '), /\/s/);
        const network = await program.driver.findElement(By.css(`[title^="${t('sidebar.network')}: "]`));
        assert.equal(await network.getAttribute('title'), `${t('sidebar.network')}: 0 B/s`);
        assert.equal(paused.percent, Math.round((partBytes / FileSize) * 100));
        await program.screenshot('quit_and_restart-restored');

        // The resume goes on from what each part holds.
        assert.deepEqual(await partSizesOf(home.root, id), partSizes);
        await setGlobalSpeedLimit(program.driver, null);
        const row = await ui.downloadRow(program.driver, FileName);
        await row.findElement(By.css(`button[aria-label="${t('common.resume')}"]`)).click();
        await waitForDownload(
            program,
            'the download to complete',
            (download) => download.id === id && download.status === 'completed',
            { timeoutMs: 60000 },
        );
        await ui.waitForRow(program.driver, FileName, 'the download completed', (row) =>
            row.status === t('status.completed'),
        );
        await program.screenshot('quit_and_restart-completed');
        assert.equal(await sha256OfFile(path.join(destination, FileName)), sha256(content));
        assert.deepEqual(
            firstRangeStarts(await program.stdout()),
            partSizes.map((size, segment) => segment * SegmentLength + size),
        );
    } finally {
        await saveText('quit_and_restart-restart.log', await program.stdout());
        await program.stop();
    }
});
