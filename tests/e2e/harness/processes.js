// Processes by parent, read from /proc: the program is the wrapper's child, WebKit's processes are the program's.

import { readdirSync, readFileSync } from 'node:fs';

/**
 * @typedef {{pid: number, name: string}} ProcessEntry  name: the kernel's command name (at most 15 characters)
 */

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
        let stat;
        try {
            stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
        } catch {
            continue; // ended meanwhile
        }
        // "pid (name) state ppid ...": the name may hold spaces and parentheses, so split at the last ')'.
        const nameEnd = stat.lastIndexOf(')');
        const [state, ppid] = stat.slice(nameEnd + 2).split(' ');
        if (Number(ppid) !== parentPid || state === 'Z') continue;
        children.push({ pid: Number(entry), name: stat.slice(stat.indexOf('(') + 1, nameEnd) });
    }
    return children;
}
