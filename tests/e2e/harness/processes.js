// Processes by parent, read from /proc: the program is the wrapper's child, WebKit's processes are the program's.
// A process is known by its id and its start time, so that an id the system hands to a later process is not
// taken for the one that ended.

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

/**
 * @typedef {{pid: number, name: string, startTime: string}} ProcessEntry  name: the kernel's command name (at most
 *   15 characters); startTime: clock ticks from boot to the process's start
 */

// The kernel's clock ticks per second in /proc (USER_HZ), 100 on every Linux this runs on.
const TicksPerSecond = 100;

/**
 * The process's entry while it runs; undefined once it has ended (gone, or a zombie left for its reaper).
 * @param {number} pid
 * @returns {(ProcessEntry & {ppid: number, cpuTicks: number}) | undefined}
 */
function readProcess(pid) {
    let stat;
    try {
        stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    } catch {
        return undefined;
    }
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so split at the last ')'. The fields
    // after it start with the third (state); the CPU times in user and kernel mode are the 14th and 15th, the start
    // time is the 22nd.
    const nameEnd = stat.lastIndexOf(')');
    const fields = stat.slice(nameEnd + 2).split(' ');
    if (fields[0] === 'Z') return undefined;
    return {
        pid,
        name: stat.slice(stat.indexOf('(') + 1, nameEnd),
        ppid: Number(fields[1]),
        cpuTicks: Number(fields[11]) + Number(fields[12]),
        startTime: fields[19],
    };
}

/**
 * How busy process `pid` is: the share of one CPU it used over the next `overMs`, in percent, or undefined when it
 * ended meanwhile.
 * @param {number} pid
 * @param {number} overMs
 * @returns {Promise<number | undefined>}
 */
export async function cpuShare(pid, overMs) {
    const before = readProcess(pid);
    const started = performance.now();
    await new Promise((resolve) => setTimeout(resolve, overMs));
    const after = readProcess(pid);
    if (before === undefined || after === undefined || after.startTime !== before.startTime) return undefined;
    const seconds = (performance.now() - started) / 1000;
    return Math.round(((after.cpuTicks - before.cpuTicks) / TicksPerSecond / seconds) * 100);
}

/**
 * The live children of `parentPid`.
 * @param {number} parentPid
 * @returns {ProcessEntry[]}
 */
export function childrenOf(parentPid) {
    /** @type {ProcessEntry[]} */
    const children = [];
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        const child = readProcess(Number(entry));
        if (child?.ppid === parentPid) children.push({ pid: child.pid, name: child.name, startTime: child.startTime });
    }
    return children;
}

/**
 * The process itself, for isRunning after it may have ended.
 * @param {number} pid
 * @returns {ProcessEntry | undefined}
 */
export function processEntry(pid) {
    const entry = readProcess(pid);
    return entry && { pid: entry.pid, name: entry.name, startTime: entry.startTime };
}

/**
 * Whether the process `entry` names still runs: its /proc entry is there, is no zombie, and started when it did.
 * @param {ProcessEntry} entry
 */
export function isRunning(entry) {
    return readProcess(entry.pid)?.startTime === entry.startTime;
}

/**
 * The id of a running process whose program is named `program` and whose first argument is `firstArgument` (the
 * Xvfb that serves ":99"), if any.
 * @param {string} program
 * @param {string} firstArgument
 * @returns {number | undefined}
 */
export function processRunning(program, firstArgument) {
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        let argv;
        try {
            argv = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
        } catch {
            continue;
        }
        if (path.basename(argv[0] ?? '') === program && argv[1] === firstArgument) return Number(entry);
    }
    return undefined;
}
