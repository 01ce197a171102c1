// The host check page's side (apps/desktop/program/gtk/hostcheck/hostcheck.js): it records every event and call in
// window.__hostcheck__; these helpers call through it and read that record.

import { waitFor } from './wait.js';

/**
 * @typedef {{cmd: string, args: object, done: boolean, ok: boolean | null, value: unknown, error: string | null}} Call
 * @typedef {{events: {event: string, payload: unknown}[], calls: Call[], problems: string[]}} Record
 */

/**
 * What the page recorded so far (plain data), or null when the page has no record (not loaded yet).
 * @param {import('selenium-webdriver').WebDriver} driver
 * @returns {Promise<Record | null>}
 */
export function readRecord(driver) {
    return driver.executeScript(`
        const record = window.__hostcheck__;
        if (!record) return null;
        return JSON.parse(JSON.stringify({events: record.events, calls: record.calls, problems: record.problems}));`);
}

/**
 * Waits for the page to have loaded its record and had its first call (intercept_close) answered.
 * @param {import('selenium-webdriver').WebDriver} driver
 * @returns {Promise<Record>}
 */
export function waitForPage(driver) {
    return waitFor(
        'the host check page to be ready',
        async () => {
            const record = await readRecord(driver);
            return record && record.calls.length > 0 && record.calls[0].done && record;
        },
        { describe: async () => `record: ${JSON.stringify(await readRecord(driver).catch(() => null))}` },
    );
}

/**
 * Calls a command or host operation through the page and resolves with the answer.
 * @param {import('selenium-webdriver').WebDriver} driver
 * @param {string} cmd
 * @param {object} [args]
 * @returns {Promise<{ok: boolean, value: unknown, error: string | null}>}
 */
export function call(driver, cmd, args = {}) {
    return driver.executeAsyncScript(
        `const [cmd, args, done] = arguments;
         window.__hostcheck__.invoke(cmd, args).then((c) => done({ok: c.ok, value: c.value, error: c.error}));`,
        cmd,
        args,
    );
}

/**
 * Starts a call without waiting for its answer: for calls after which the program may be gone (process.exit).
 * When the program ends at once, WebDriver can lose even the script's own return, so a failure of the script is
 * ignored here: the caller checks the call's effect (the exit status).
 * @param {import('selenium-webdriver').WebDriver} driver
 * @param {string} cmd
 * @param {object} [args]
 */
export async function callWithoutWaiting(driver, cmd, args = {}) {
    await driver.executeScript('window.__hostcheck__.invoke(arguments[0], arguments[1]);', cmd, args).catch(() => {});
}

/**
 * Waits for the page to have heard an event named `name` whose payload satisfies `matches`, and returns it.
 * @param {import('selenium-webdriver').WebDriver} driver
 * @param {string} name
 * @param {(payload: any) => boolean} [matches]
 */
export function waitForEvent(driver, name, matches = () => true) {
    return waitFor(
        `the event ${name}`,
        async () => (await readRecord(driver))?.events.find((e) => e.event === name && matches(e.payload)),
        { describe: async () => `events: ${JSON.stringify((await readRecord(driver))?.events.map((e) => e.event))}` },
    );
}
