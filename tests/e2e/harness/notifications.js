// The desktop's notification server inside a program's session: fake_notification_daemon owns
// org.freedesktop.Notifications on the session's bus and appends each notification it gets to a records file in the
// artefacts folder, one JSON object a line. GLib sends the program's notifications there when the bus has no
// org.gtk.Notifications, so the daemon must own its name before the program's first notification.

import { spawn } from 'node:child_process';
import { mkdir, readFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { createInterface } from 'node:readline';

import { config } from './config.js';
import { settleWithin, waitFor } from './wait.js';

const OwnNameMs = 10000;
const StopMs = 5000;
const OwningLine = 'owning org.freedesktop.Notifications';

/**
 * @typedef {object} NotificationRecord
 * @property {number} id
 * @property {string} app_name
 * @property {number} replaces_id
 * @property {string} app_icon
 * @property {string} summary
 * @property {string} body
 * @property {string[]} actions
 * @property {Record<string, string>} hints  a string hint's text, another basic value's GVariant text, a
 *   container's type
 * @property {number} expire_timeout
 */

/**
 * @typedef {object} NotificationDaemon
 * @property {string} file  the records file
 * @property {() => Promise<NotificationRecord[]>} records  every notification so far, oldest first
 * @property {(what: string, matches: (record: NotificationRecord) => boolean, options?: {timeoutMs?: number})
 *   => Promise<NotificationRecord>} waitForRecord  waits for a notification that matches and returns it
 * @property {() => Promise<void>} stop  ends the daemon (its records file stays)
 */

/**
 * Starts the daemon on the bus of `session` and waits until it owns its name. Its records go to
 * `<artefacts>/<name>.notifications.jsonl`, emptied first.
 *
 * @param {import('./session.js').Session} session
 * @param {string} name
 * @returns {Promise<NotificationDaemon>}
 */
export async function startNotificationDaemon(session, name) {
    await mkdir(config.artifacts, { recursive: true });
    const file = path.join(config.artifacts, `${name}.notifications.jsonl`);
    await rm(file, { force: true });

    const child = spawn(config.notificationDaemon, [file], { env: session.env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const ended = new Promise((resolve) => child.once('exit', resolve));
    await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('fake_notification_daemon did not own its name')), OwnNameMs);
        child.once('error', reject);
        child.once('exit', (code) => reject(new Error(`fake_notification_daemon ended with ${code}: ${stderr}`)));
        createInterface({ input: child.stdout }).once('line', (line) => {
            clearTimeout(timer);
            if (line === OwningLine) resolve(undefined);
            else reject(new Error(`fake_notification_daemon said: ${line}`));
        });
    }).catch((error) => {
        child.kill('SIGKILL');
        throw error;
    });

    const records = async () =>
        (await readFile(file, 'utf8').catch(() => ''))
            .split('\n')
            .filter(Boolean)
            .map((line) => /** @type {NotificationRecord} */ (JSON.parse(line)));
    return {
        file,
        records,
        waitForRecord: (what, matches, { timeoutMs } = {}) =>
            waitFor(what, async () => (await records()).find(matches), {
                timeoutMs,
                describe: async () => `notifications: ${JSON.stringify(await records())}\ndaemon: ${stderr}`,
            }),
        stop: async () => {
            child.kill('SIGTERM');
            await settleWithin(ended, StopMs);
            child.kill('SIGKILL');
        },
    };
}
