// One desktop session per program start: its own X display (`xvfb-run -a`) and its own D-Bus session with an
// unlocked throwaway keyring (scripts/with-secret-store), running one command (WebKitWebDriver, or the program
// itself for a test without WebDriver). A short shell step inside writes the session's DISPLAY, XAUTHORITY and
// DBUS_SESSION_BUS_ADDRESS to a file before it execs the command, so a test can run more commands (gio, the
// Xlib helper, a second program start) inside the same display and bus.

import { spawn } from 'node:child_process';
import { closeSync, existsSync, openSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

import { config, Screen } from './config.js';
import { waitFor } from './wait.js';

const SessionStartMs = 20000;
const SessionEndMs = 10000;
const AttemptsToStart = 3;

// with-secret-store points XDG_DATA_HOME at its keyring's folder; the step gives the program the home's again.
const SessionStep = `set -eu
run=$1; shift
export XDG_DATA_HOME="$CV_E2E_XDG_DATA_HOME"; unset CV_E2E_XDG_DATA_HOME
printf 'DISPLAY=%s\\nXAUTHORITY=%s\\nDBUS_SESSION_BUS_ADDRESS=%s\\n' \\
    "$DISPLAY" "\${XAUTHORITY:-}" "$DBUS_SESSION_BUS_ADDRESS" > "$run/session.env.part"
mv "$run/session.env.part" "$run/session.env"
exec "$@" >>"$run/session.log" 2>&1`;

/**
 * @typedef {object} Session
 * @property {Record<string, string>} env the environment of a process inside the session (home, display, bus)
 * @property {Promise<{code: number | null, signal: string | null}>} ended resolves when the session's command ends
 * @property {(command: string, args?: string[], options?: {timeoutMs?: number}) => Promise<CommandResult>} run
 *   runs a command inside the session and waits for it
 * @property {() => Promise<void>} stop ends the command, the bus and the display
 */

/** @typedef {{status: number | null, signal: string | null, stdout: string, stderr: string}} CommandResult */

/**
 * Starts `command` in a new session. `env` is what the command sees besides the session: HOME, the XDG folders
 * (XDG_RUNTIME_DIR included) and any extra variable.
 *
 * @param {{runDir: string, env: Record<string, string>, command: string[]}} options
 * @returns {Promise<Session>}
 */
export async function startSession({ runDir, env, command }) {
    // Parallel `xvfb-run -a` can pick the same display number; the loser fails at once and tries again.
    for (let attempt = 1; ; attempt++) {
        const child = spawnSession(runDir, env, command);
        const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
        /** @type {{code: number | null, signal: string | null} | undefined} */
        let endedEarly;
        ended.then((status) => (endedEarly = status));
        const envFile = path.join(runDir, 'session.env');
        try {
            await waitFor('the X display and the D-Bus session', () => existsSync(envFile) || endedEarly, {
                timeoutMs: SessionStartMs,
                describe: () => sessionLog(runDir),
            });
        } catch (error) {
            // A start that hangs is ended whole, so that no display, bus or command outlives it, and tried again.
            await stopSession(child, ended);
            if (attempt === AttemptsToStart) throw error;
            continue;
        }
        if (existsSync(envFile)) {
            const sessionEnv = { ...process.env, ...env, ...parseEnvFile(await readFile(envFile, 'utf8')) };
            return {
                env: sessionEnv,
                ended,
                run: (cmd, args = [], options = {}) => runCommand(cmd, args, sessionEnv, options),
                stop: () => stopSession(child, ended),
            };
        }
        if (attempt === AttemptsToStart) {
            throw new Error(`The session did not start (${JSON.stringify(endedEarly)})\n${await sessionLog(runDir)}`);
        }
    }
}

/**
 * @param {string} runDir
 * @param {Record<string, string>} env
 * @param {string[]} command
 */
function spawnSession(runDir, env, command) {
    const screen = `-screen 0 ${Screen.width}x${Screen.height}x24`;
    const args = ['-a', '-s', screen, config.withSecretStore, 'bash', '-c', SessionStep, 'session', runDir, ...command];
    // What xvfb-run and the bus say before the command starts goes to the session's log too.
    const log = openSync(path.join(runDir, 'session.log'), 'a');
    try {
        return spawn('xvfb-run', args, {
            env: { ...process.env, ...env, CV_E2E_XDG_DATA_HOME: env.XDG_DATA_HOME },
            // Its own process group: stop() ends xvfb-run, Xvfb, the bus and the command together.
            detached: true,
            stdio: ['ignore', log, log],
        });
    } finally {
        closeSync(log);
    }
}

/**
 * @param {import('node:child_process').ChildProcess} child
 * @param {Promise<unknown>} ended
 */
async function stopSession(child, ended) {
    const signalGroup = (/** @type {NodeJS.Signals} */ signal) => {
        try {
            process.kill(-(/** @type {number} */ (child.pid)), signal);
        } catch {
            // The group is gone already.
        }
    };
    signalGroup('SIGTERM');
    const timer = setTimeout(() => signalGroup('SIGKILL'), SessionEndMs);
    await ended;
    clearTimeout(timer);
}

/** @param {string} text */
function parseEnvFile(text) {
    /** @type {Record<string, string>} */
    const env = {};
    for (const line of text.split('\n')) {
        const equals = line.indexOf('=');
        if (equals > 0) env[line.slice(0, equals)] = line.slice(equals + 1);
    }
    return env;
}

/** @param {string} runDir */
export async function sessionLog(runDir) {
    const log = await readFile(path.join(runDir, 'session.log'), 'utf8').catch(() => '');
    return log ? `session log:\n${log}` : 'session log: empty';
}

/**
 * @param {string} command
 * @param {string[]} args
 * @param {Record<string, string | undefined>} env
 * @param {{timeoutMs?: number}} options
 * @returns {Promise<CommandResult>}
 */
export function runCommand(command, args, env, { timeoutMs = 20000 } = {}) {
    return new Promise((resolve, reject) => {
        const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'], timeout: timeoutMs });
        let stdout = '';
        let stderr = '';
        child.stdout.on('data', (chunk) => (stdout += chunk));
        child.stderr.on('data', (chunk) => (stderr += chunk));
        child.once('error', reject);
        child.once('close', (status, signal) => resolve({ status, signal, stdout, stderr }));
    });
}
