// Start-up as the user sees it: from the program's exec to the first frame that shows download rows, with 1,000
// downloads in the list, and the memory the program and its WebKit processes hold at that moment.
//   1. One start under WebDriver adds 1,000 downloads through the page (add_downloads_batch, not started).
//   2. Starts more times without WebDriver, each with --bench-first-paint, which prints the time of that frame;
//      the first is dropped (it pays for cold caches), the median of the others is the figure.
//   3. At each start's first frame, the PSS of the program and of every process under it is summed.
// Limits: median under 1.5 s; at most 350 MiB. The last line reads `median_seconds=<s> pss_mib=<MiB>` (the
// largest sum seen). Run: bench/startup-first-paint [BUILD_DIR], on an otherwise quiet machine.

import { mkdtemp, readFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

import { config } from '../harness/config.js';
import { makeHome, removeUnlessKept } from '../harness/home.js';
import { childrenOf } from '../harness/processes.js';
import { startProgram } from '../harness/program.js';
import { startSession } from '../harness/session.js';
import { waitFor } from '../harness/wait.js';

const Downloads = 1000;
const Starts = 6;
const Limits = { medianSeconds: 1.5, pssMiB: 350 };
const FirstPaintLine = /^first-paint-realtime-ns=(\d+)$/m;
const DefaultQueue = '00000000-0000-0000-0000-000000000000';

const median = (/** @type {number[]} */ values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

/** @param {import('../harness/home.js').Home} home */
async function seedDownloads(home) {
    const program = await startProgram({ binary: config.program, home });
    try {
        const driver = program.driver;
        await waitFor('the interface to mount', () =>
            driver.executeScript("return document.querySelector('#app-layout') !== null;"),
        );
        // Nothing listens on port 9 of the loopback: the links are never fetched, and they are not started.
        const added = await driver.executeAsyncScript(
            `const [count, destination, queue, done] = arguments;
             const downloads = Array.from({length: count}, (_, i) => ({
                 url: 'http://127.0.0.1:9/files/archive-' + String(i).padStart(4, '0') + '.zip',
                 probed_info: {size: 1048576 * (1 + (i % 512))},
             }));
             window.__CORVANTILE_HOST__
                 .invoke('add_downloads_batch', {downloads, destination, queue_id: queue, start_immediately: false})
                 .then((records) => done(records.length), (error) => done(String(error)));`,
            Downloads,
            path.join(home.path, 'Downloads'),
            DefaultQueue,
        );
        if (added !== Downloads) throw new Error(`add_downloads_batch answered ${added}`);
    } finally {
        await program.stop();
    }
}

/** @param {number} pid */
async function pssKiB(pid) {
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    return Number(rollup.match(/^Pss:\s+(\d+) kB$/m)?.[1] ?? 0);
}

/** @param {number} pid the process and everything under it */
async function treePssMiB(pid) {
    let total = await pssKiB(pid);
    for (const child of childrenOf(pid)) total += (await treePssMiB(child.pid)) * 1024;
    return total / 1024;
}

/**
 * One start: the shell notes the time and its own process id, then becomes the program.
 * @param {import('../harness/home.js').Home} home
 */
async function timedStart(home) {
    const runDir = await mkdtemp(path.join(os.tmpdir(), 'cv-bench-paint-'));
    const session = await startSession({
        runDir,
        env: { ...home.env, XDG_RUNTIME_DIR: path.join(runDir, 'runtime') },
        command: [
            'bash',
            '-c',
            'mkdir -m 700 -p "$XDG_RUNTIME_DIR"; echo $$ > "$1/pid"; date +%s%N > "$1/start-ns"; ' +
                'exec "$0" --bench-first-paint > "$1/stdout.log" 2>&1',
            config.program,
            runDir,
        ],
    });
    try {
        const out = path.join(runDir, 'stdout.log');
        const painted = await waitFor(
            'the first frame with rows',
            async () => FirstPaintLine.exec(await readFile(out, 'utf8').catch(() => '')),
            { timeoutMs: 30000, describe: () => readFile(out, 'utf8').catch(() => 'no output') },
        );
        const startedNs = BigInt((await readFile(path.join(runDir, 'start-ns'), 'utf8')).trim());
        const seconds = Number(BigInt(painted[1]) - startedNs) / 1e9;
        const pid = Number((await readFile(path.join(runDir, 'pid'), 'utf8')).trim());
        return { seconds, pssMiB: await treePssMiB(pid) };
    } finally {
        await session.stop();
        await removeUnlessKept(runDir);
    }
}

const home = await makeHome();
try {
    await seedDownloads(home);
    const starts = [];
    for (let i = 0; i < Starts; i++) starts.push(await timedStart(home));
    const counted = starts.slice(1);
    const seconds = median(counted.map((start) => start.seconds));
    const pss = Math.max(...counted.map((start) => start.pssMiB));
    const verdict = (/** @type {boolean} */ met) => (met ? 'met' : 'MISSED');
    console.log(`starts (s): ${starts.map((start) => start.seconds.toFixed(3)).join(', ')} (the first dropped)`);
    console.log(`PSS (MiB): ${starts.map((start) => start.pssMiB.toFixed(0)).join(', ')}`);
    console.log(`median to first rows ${seconds.toFixed(3)} s (limit ${Limits.medianSeconds} s: ${verdict(seconds < Limits.medianSeconds)})`);
    console.log(`largest summed PSS ${pss.toFixed(0)} MiB (limit ${Limits.pssMiB} MiB: ${verdict(pss <= Limits.pssMiB)})`);
    console.log(`median_seconds=${seconds.toFixed(3)} pss_mib=${pss.toFixed(0)}`);
} finally {
    await home.remove();
}
