// What a test measures of a running program: the memory it holds and how long the page waits for an answer.

import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';

/**
 * The program's resident memory in bytes (VmRSS), from /proc.
 * @param {import('./program.js').Program} program
 */
export async function residentBytes(program) {
    const pid = await program.pid();
    assert.ok(pid, `the program is gone\n${await program.describe()}`);
    const status = await readFile(`/proc/${pid}/status`, 'utf8');
    const kib = Number(/^VmRSS:\s+(\d+) kB$/m.exec(status)?.[1]);
    return kib * 1024;
}

/**
 * A get_settings call from the page, which must be answered; returns how long the page waited for the answer, in
 * whole milliseconds. The driver's script timeout bounds the wait.
 * @param {import('./program.js').Program} program
 * @param {string} what  when the call is made, for the failure message ("at the end")
 */
export async function timedCall(program, what) {
    let answer;
    try {
        answer = await program.driver.executeAsyncScript(
            `const done = arguments[arguments.length - 1];
             const started = performance.now();
             window.__CORVANTILE_HOST__.invoke('get_settings', {}).then(
                 () => done({ ok: true, ms: performance.now() - started }),
                 (error) => done({ ok: false, error: String(error?.message ?? error) }));`,
        );
    } catch (error) {
        throw new Error(`no answer to the call ${what}: ${error.message}\n${await program.describe()}`);
    }
    assert.ok(answer.ok, `get_settings ${what} answered: ${answer.error}`);
    return Math.round(answer.ms);
}
