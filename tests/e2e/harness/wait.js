// Waiting without fixed sleeps: a condition is polled at a short interval until it holds or the time is up, and a
// timeout names what was awaited and the last thing seen.
//
// Every time span of the tests is read on the monotonic clock (performance.now()), never on the wall clock: the wall
// clock steps when the time is synchronised or a virtual machine resumes from a snapshot, and a step forward would
// end a wait seconds after it began.

export const DefaultTimeoutMs = 15000;
const PollIntervalMs = 50;

/**
 * Polls `probe` until it returns a value other than undefined, null or false, and resolves with that value. A
 * probe that throws counts as "not yet"; its error is quoted if the time runs out.
 *
 * @template T
 * @param {string} what  what is awaited, for the failure message ("the page's first event")
 * @param {() => T | Promise<T>} probe
 * @param {{timeoutMs?: number, describe?: () => string | Promise<string>}} [options]
 *   `describe` adds the state seen at the timeout (a log, the page's record) to the message
 * @returns {Promise<Exclude<T, undefined | null | false>>}
 */
export async function waitFor(what, probe, { timeoutMs = DefaultTimeoutMs, describe } = {}) {
    const deadline = performance.now() + timeoutMs;
    let lastError;
    for (;;) {
        try {
            const value = await probe();
            if (value !== undefined && value !== null && value !== false) return value;
        } catch (error) {
            lastError = error;
        }
        if (performance.now() >= deadline) break;
        await pause(PollIntervalMs);
    }
    let message = `Timed out after ${timeoutMs} ms waiting for ${what}`;
    if (lastError) message += `; last error: ${lastError.message ?? lastError}`;
    if (describe) message += `\n${await describe()}`;
    throw new Error(message);
}

/** @param {number} ms */
export function pause(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

/**
 * Waits for `promise` to settle, or `ms` at most; its outcome is ignored.
 * @param {Promise<unknown>} promise
 * @param {number} ms
 */
export async function settleWithin(promise, ms) {
    /** @type {NodeJS.Timeout | undefined} */
    let timer;
    const timeout = new Promise((resolve) => (timer = setTimeout(resolve, ms)));
    await Promise.race([promise.catch(() => {}), timeout]);
    clearTimeout(timer);
}
