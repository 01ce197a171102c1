// Start-up as the user sees it: from the program's exec to the first frame that shows download rows, with 1,000
// downloads in the list, and the memory the program and its WebKit processes hold at that moment, beside WebKit's
// own floor: a bare window of the same size that loads a tiny page (cv-bench-webkit-floor), started the same way.
//   1. One start under WebDriver adds 1,000 downloads through the page (add_downloads_batch in chunks of 100, not
//      started).
//   2. Starts the floor and the program in turn, without WebDriver; each prints the time of its frame (the program
//      with --bench-first-paint). The first start of each is dropped (it pays for cold caches), the median of the
//      others is the figure.
//   3. At each start's frame, the PSS of the process and of every process under it is summed.
//   4. Both report when their page's navigation began; the program also reports its page's milestones.
// Limits: the program's median at most 1.3 times the floor's; at most 350 MiB. The last line reads
// `median_seconds=<s> floor_seconds=<s> ratio=<program/floor> pss_mib=<MiB> floor_pss_mib=<MiB>` (the largest sums
// seen). Run: bench/startup-first-paint [BUILD_DIR], on an otherwise quiet machine.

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
const SeedChunk = 100;
const Starts = Number(process.env.CV_BENCH_RUNS ?? 6);
if (!Number.isInteger(Starts) || Starts < 2) {
    console.error(
        'startup-first-paint: CV_BENCH_RUNS must be a whole number of at least 2 (the first start is not counted)',
    );
    process.exit(2);
}
const Limits = { ratio: 1.3, pssMiB: 350 };
const FirstPaintLine = /^first-paint-realtime-ns=(\d+)$/m;
const PhasesLine = /^first-paint-phases=(.*)$/m;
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
        // Nothing listens on port 9 of the loopback: the links are never fetched, and they are not started. Every
        // addition is its own durable save, some tens of milliseconds each on a busy disk: the list goes in in
        // chunks that each answer well within WebDriver's script timeout (30 s).
        for (let first = 0; first < Downloads; first += SeedChunk) {
            const count = Math.min(SeedChunk, Downloads - first);
            const added = await driver.executeAsyncScript(
                `const [first, count, destination, queue, done] = arguments;
                 const downloads = Array.from({length: count}, (_, i) => ({
                     url: 'http://127.0.0.1:9/files/archive-' + String(first + i).padStart(4, '0') + '.zip',
                     probed_info: {size: 1048576 * (1 + ((first + i) % 512))},
                 }));
                 window.__CORVANTILE_HOST__
                     .invoke('add_downloads_batch', {downloads, destination, queue_id: queue, start_immediately: false})
                     .then((records) => done(records.length), (error) => done(String(error)));`,
                first,
                count,
                path.join(home.path, 'Downloads'),
                DefaultQueue,
            );
            if (added !== count) throw new Error(`add_downloads_batch answered ${added} for ${count} links`);
        }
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
 * The page's milestones (ms since its navigation began) as seconds since the exec.
 * @param {{origin_ms: number, phases_ms: Record<string, number>}} report
 * @param {bigint} startedNs
 * @returns {Record<string, number>}
 */
function phasesSinceExec(report, startedNs) {
    const navigationStart = (report.origin_ms * 1e6 - Number(startedNs)) / 1e9;
    const phases = { 'navigation-start': navigationStart };
    for (const [name, ms] of Object.entries(report.phases_ms)) phases[name] = navigationStart + ms / 1000;
    return phases;
}

/**
 * One start: the shell notes the time and its own process id, then becomes the program.
 * @param {import('../harness/home.js').Home} home
 * @param {string[]} command the program and its arguments
 */
async function timedStart(home, command) {
    const runDir = await mkdtemp(path.join(os.tmpdir(), 'cv-bench-paint-'));
    const session = await startSession({
        runDir,
        env: { ...home.env, XDG_RUNTIME_DIR: path.join(runDir, 'runtime') },
        command: [
            'bash',
            '-c',
            'mkdir -m 700 -p "$XDG_RUNTIME_DIR"; echo $$ > "$1/pid"; date +%s%N > "$1/start-ns"; ' +
                'dir=$1; shift; exec "$0" "$@" > "$dir/stdout.log" 2>&1',
            command[0],
            runDir,
            ...command.slice(1),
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
        const pssMiB = await treePssMiB(pid);
        const phases = PhasesLine.exec(await readFile(out, 'utf8'));
        return { seconds, pssMiB, phases: phases ? phasesSinceExec(JSON.parse(phases[1]), startedNs) : {} };
    } finally {
        await session.stop();
        await removeUnlessKept(runDir);
    }
}

const home = await makeHome();
try {
    await seedDownloads(home);
    const program = [];
    const floor = [];
    for (let i = 0; i < Starts; i++) {
        floor.push(await timedStart(home, [config.webkitFloor]));
        program.push(await timedStart(home, [config.program, '--bench-first-paint']));
    }
    const figures = (/** @type {string} */ name, /** @type {{seconds: number, pssMiB: number}[]} */ starts) => {
        const counted = starts.slice(1);
        const seconds = counted.map((start) => start.seconds);
        console.log(`${name} starts (s): ${starts.map((start) => start.seconds.toFixed(3)).join(', ')} (the first dropped)`);
        console.log(`${name} PSS (MiB): ${starts.map((start) => start.pssMiB.toFixed(0)).join(', ')}`);
        return {
            median: median(seconds),
            spread: Math.max(...seconds) - Math.min(...seconds),
            pss: Math.max(...counted.map((start) => start.pssMiB)),
        };
    };
    const ours = figures('program', program);
    const counted = program.slice(1);
    const milestones = [...new Set(counted.flatMap((start) => Object.keys(start.phases)))];
    const medianOf = (/** @type {string} */ name) => median(counted.map((start) => start.phases[name] ?? 0));
    milestones.sort((a, b) => medianOf(a) - medianOf(b));
    for (const name of milestones) {
        const at = counted.map((start) => start.phases[name]).filter((value) => value !== undefined);
        console.log(`program ${name}: median ${median(at).toFixed(3)} s after the exec`);
    }
    const bare = figures('floor', floor);
    const floorNavigation = median(floor.slice(1).map((start) => start.phases['navigation-start'] ?? 0));
    console.log(`floor navigation-start: median ${floorNavigation.toFixed(3)} s after the exec`);
    const ratio = ours.median / bare.median;
    const verdict = (/** @type {boolean} */ met) => (met ? 'met' : 'MISSED');
    console.log(`floor: median ${bare.median.toFixed(3)} s (spread ${bare.spread.toFixed(3)} s), PSS ${bare.pss.toFixed(0)} MiB`);
    console.log(`program: median to first rows ${ours.median.toFixed(3)} s (spread ${ours.spread.toFixed(3)} s)`);
    console.log(`ratio to the floor ${ratio.toFixed(2)} (limit ${Limits.ratio}: ${verdict(ratio <= Limits.ratio)})`);
    console.log(`largest summed PSS ${ours.pss.toFixed(0)} MiB (limit ${Limits.pssMiB} MiB: ${verdict(ours.pss <= Limits.pssMiB)})`);
    console.log(
        `median_seconds=${ours.median.toFixed(3)} floor_seconds=${bare.median.toFixed(3)} ratio=${ratio.toFixed(2)} ` +
            `pss_mib=${ours.pss.toFixed(0)} floor_pss_mib=${bare.pss.toFixed(0)}`,
    );
} finally {
    await home.remove();
}
