// The product program (the real interface) under WebDriver: started with the harness, awaited until the interface
// has mounted and told the program it is ready, and reached through the page's host object for the commands a
// step needs but does not test (seeding downloads, reading the stored list).

import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';

import { config } from './config.js';
import { watchToasts } from './interface.js';
import { logLines } from './logs.js';
import { startProgram } from './program.js';
import { waitFor } from './wait.js';

const ReadyLine = 'The page is ready';

/**
 * Starts the product program and waits for its interface. Its log is at debug level (the readiness line is one).
 * @param {Omit<import('./program.js').StartOptions, 'binary'>} [options]
 * @returns {Promise<import('./program.js').Program>}
 */
export async function startProduct(options = {}) {
    const program = await startProgram({
        ...options,
        binary: config.program,
        env: { CORVANTILE_LOG: 'debug', ...options.env },
    });
    try {
        await waitForInterface(program);
    } catch (error) {
        await program.stop();
        throw error;
    }
    return program;
}

/**
 * Waits until the interface has mounted and told the program it is ready (after a start or a reload).
 * @param {import('./program.js').Program} program
 */
export async function waitForInterface(program) {
    await waitFor(
        'the interface to mount and be ready',
        async () =>
            (await program.driver.executeScript("return document.querySelector('#root #app-layout') !== null;")) &&
            logLines(await program.stdout()).some((line) => line.includes(ReadyLine)),
        { timeoutMs: 30000, describe: program.describe },
    );
    await watchToasts(program.driver);
}

/**
 * Reloads the page as a user's reload does and waits until the new document has told the program it is ready.
 * @param {import('./program.js').Program} program
 */
export async function reloadProduct(program) {
    const readyCount = async () => logLines(await program.stdout()).filter((line) => line.includes(ReadyLine)).length;
    const before = await readyCount();
    await program.driver.navigate().refresh();
    await waitFor('the reloaded page to be ready', async () => (await readyCount()) > before, {
        timeoutMs: 30000,
        describe: program.describe,
    });
    await waitForInterface(program);
}

/**
 * Calls a command (or "host:<area>.<op>") through the page's host object.
 * @param {import('selenium-webdriver').WebDriver} driver
 * @param {string} cmd
 * @param {object} [args]
 * @returns {Promise<{ok: boolean, value: any, error: string | null}>}
 */
export function invoke(driver, cmd, args = {}) {
    return driver.executeAsyncScript(
        `const [cmd, args, done] = arguments;
         window.__CORVANTILE_HOST__.invoke(cmd, args).then(
             (value) => done({ok: true, value: value ?? null, error: null}),
             (error) => done({ok: false, value: null, error: String(error?.message ?? error)}));`,
        cmd,
        args,
    );
}

/**
 * Like invoke, but an error answer throws with its text.
 * @param {import('selenium-webdriver').WebDriver} driver
 * @param {string} cmd
 * @param {object} [args]
 */
export async function invokeOk(driver, cmd, args = {}) {
    const answer = await invoke(driver, cmd, args);
    if (!answer.ok) throw new Error(`${cmd} answered: ${answer.error}`);
    return answer.value;
}

/**
 * Sets the limit for all downloads together, as the settings dialog does.
 * @param {import('selenium-webdriver').WebDriver} driver
 * @param {number | null} limit  bytes per second; null: none
 */
export async function setGlobalSpeedLimit(driver, limit) {
    const settings = await invokeOk(driver, 'get_settings');
    await invokeOk(driver, 'update_settings', { settings: { ...settings, global_speed_limit: limit } });
}

/**
 * Waits for a stored download (get_downloads) that satisfies `matches`, and returns it.
 * @param {import('./program.js').Program} program
 * @param {string} what  for the failure message
 * @param {(download: any) => boolean} matches
 * @param {{timeoutMs?: number}} [options]
 */
export function waitForDownload(program, what, matches, { timeoutMs = 30000 } = {}) {
    /** @type {any[]} */
    let seen = [];
    return waitFor(
        what,
        async () => {
            seen = await invokeOk(program.driver, 'get_downloads');
            return seen.find(matches);
        },
        {
            timeoutMs,
            describe: async () => {
                const brief = seen.map(({ filename, status, downloaded, size, error }) => ({
                    filename, status, downloaded, size, error,
                }));
                return `downloads: ${JSON.stringify(brief)}\n${await program.describe()}`;
            },
        },
    );
}

/** @param {string | Buffer} content */
export function sha256(content) {
    return createHash('sha256').update(content).digest('hex');
}

/** @param {string} file */
export async function sha256OfFile(file) {
    return sha256(await readFile(file));
}
