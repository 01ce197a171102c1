// The program's own figures, each against its limit (bench/README.md):
//   start to ready   a start of the program on an existing data folder until the page has called ready()
//   4,000 commands   from the page, each bringing the window forward and sending an event; every reply after its
//                    own event, and the longest gap between animation frames meanwhile
//   RSS growth       of the program's process over those 4,000 commands, and over 4,000 more
// Run: npm run bench (in tests/e2e), after a build of the `ci` preset; the machine should be otherwise quiet.

import { mkdtemp, readFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

import { waitForPage } from '../harness/hostcheck.js';
import { makeHome, removeUnlessKept } from '../harness/home.js';
import { startProgram } from '../harness/program.js';
import { startSession } from '../harness/session.js';
import { config } from '../harness/config.js';
import { waitFor } from '../harness/wait.js';

const Starts = 5;
const Commands = 4000;
const ReadyLine = /^(\S+) DEBUG corvantile_downloader_lib::host: The page is ready \(document 1\)$/m;
const Limits = { startToReadyMs: 1500, commandsMs: 1000, frameGapMs: 50, rssGrowthMiB: 10 };

const median = (/** @type {number[]} */ values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const stripColour = (/** @type {string} */ text) => text.replace(/\x1b\[[0-9;]*m/g, '');

/**
 * One start without WebDriver: the time from the program's exec to the page's ready(), by the program's own log.
 * @param {import('../harness/home.js').Home} home
 * @param {Record<string, string>} env
 */
async function startToReady(home, env) {
    const runDir = await mkdtemp(path.join(os.tmpdir(), 'cv-bench-start-'));
    const out = path.join(runDir, 'stdout.log');
    const session = await startSession({
        runDir,
        env: { ...home.env, ...env, CORVANTILE_LOG: 'info,corvantile_downloader_lib::host=debug' },
        command: [
            'bash',
            '-c',
            'date +%s%N > "$1/start-ns"; exec "$0" > "$1/stdout.log" 2>&1',
            config.hostcheck,
            runDir,
        ],
    });
    try {
        const log = async () => stripColour(await readFile(out, 'utf8').catch(() => ''));
        const ready = await waitFor('the page to be ready', async () => ReadyLine.exec(await log()));
        const startedNs = BigInt((await readFile(path.join(runDir, 'start-ns'), 'utf8')).trim());
        const readyMs = Date.parse(ready[1]) + Number(ready[1].match(/\.\d{3}(\d{3})/)?.[1] ?? 0) / 1000;
        return readyMs - Number(startedNs / 1000n) / 1000;
    } finally {
        await session.stop();
        await removeUnlessKept(runDir);
    }
}

/** @param {number} pid */
async function rssMiB(pid) {
    const status = await readFile(`/proc/${pid}/status`, 'utf8');
    return Number(status.match(/^VmRSS:\s+(\d+) kB$/m)?.[1]) / 1024;
}

async function commandRun() {
    const program = await startProgram();
    try {
        await waitForPage(program.driver);
        const pid = /** @type {number} */ (await program.pid());
        const rssBefore = await rssMiB(pid);
        const script = 
            `const [count, done] = arguments;
             const host = window.__CORVANTILE_HOST__;
             const order = [];
             const unlisten = host.listen('show-new-download-dialog', (url) => order.push('event ' + url));
             const gaps = [];
             let last = performance.now(), running = true;
             requestAnimationFrame(function frame(now) {
                 gaps.push(now - last); last = now;
                 if (running) requestAnimationFrame(frame);
             });
             const started = performance.now();
             const calls = [];
             for (let i = 0; i < count; i++) {
                 const url = 'https://example.com/' + i;
                 calls.push(host.invoke('show_add_download_popup', {url}).then(() => order.push('reply ' + url)));
             }
             Promise.all(calls).then(() => {
                 const ms = performance.now() - started;
                 running = false;
                 unlisten();
                 const position = new Map(order.map((entry, index) => [entry, index]));
                 let misordered = 0;
                 for (let i = 0; i < count; i++) {
                     const url = 'https://example.com/' + i;
                     if (!(position.get('event ' + url) < position.get('reply ' + url))) misordered++;
                 }
                 done({ms, entries: order.length, misordered, longestFrameGap: Math.max(...gaps.slice(1))});
             });`;
        const result = await program.driver.executeAsyncScript(script, Commands);
        const rssAfter = await rssMiB(pid);
        // A second run tells a one-off growth (heaps reaching their working size) from a leak.
        await program.driver.executeAsyncScript(script, Commands);
        const rssAgain = await rssMiB(pid);
        return { ...result, rssGrowthMiB: rssAfter - rssBefore, secondGrowthMiB: rssAgain - rssAfter, rssBefore };
    } finally {
        await program.stop();
    }
}

const home = await makeHome();
try {
    // The first start makes the data folder and the keyring's key; the figure is for the starts after it.
    const first = await startToReady(home, {});
    const starts = [];
    for (let i = 0; i < Starts; i++) starts.push(await startToReady(home, {}));
    const run = await commandRun();
    const rows = [
        ['start to ready, first start', first, Limits.startToReadyMs, 'ms'],
        [`start to ready, median of ${Starts}`, median(starts), Limits.startToReadyMs, 'ms'],
        [`${Commands} commands answered`, run.ms, Limits.commandsMs, 'ms'],
        ['longest frame gap meanwhile', run.longestFrameGap, Limits.frameGapMs, 'ms'],
        ['program RSS growth', run.rssGrowthMiB, Limits.rssGrowthMiB, 'MiB'],
        ['program RSS growth, a second run', run.secondGrowthMiB, Limits.rssGrowthMiB, 'MiB'],
    ];
    for (const [name, value, limit, unit] of rows) {
        const verdict = value <= limit ? 'met' : 'MISSED';
        const figure = `${value.toFixed(1).padStart(8)} ${unit}`;
        console.log(`${String(name).padEnd(34)} ${figure}  (limit ${limit} ${unit}: ${verdict})`);
    }
    const startList = starts.map((ms) => ms.toFixed(0)).join(', ');
    console.log(`starts: ${startList} ms; program RSS before the run ${run.rssBefore.toFixed(1)} MiB`);
    console.log(`events and replies: ${run.entries} of ${2 * Commands}, ${run.misordered} replies before their event`);
    if (run.entries !== 2 * Commands || run.misordered !== 0) process.exitCode = 1;
} finally {
    await home.remove();
}
