// cv-test-http-server over a temporary folder of files, on an ephemeral port of 127.0.0.1. It runs outside the
// program's session: the program reaches it over loopback like any other server.

import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdir, mkdtemp, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';

import { config } from './config.js';
import { removeUnlessKept } from './home.js';
import { settleWithin } from './wait.js';

const ListenMs = 10000;
const StopMs = 5000;

/**
 * @typedef {object} HttpServerOptions
 * @property {number} [rate]  bytes per second for every file (--rate); default: unpaced
 * @property {{prefix: string, user: string, password: string}[]} [basicAuth] files under each prefix ask for
 *   that login (--basic-auth)
 */

/**
 * @typedef {object} HttpServer
 * @property {string} root  the served folder
 * @property {(urlPath: string) => string} url  "http://127.0.0.1:PORT" and the path, which starts with "/"
 * @property {(urlPath: string, content: string | Buffer) => Promise<string>} addFile writes a file under the
 *   root at that path and returns its URL
 * @property {() => Promise<void>} stop ends the server and removes the folder
 */

/**
 * @param {HttpServerOptions} [options]
 * @returns {Promise<HttpServer>}
 */
export async function startHttpServer({ rate, basicAuth = [] } = {}) {
    const folder = await mkdtemp(path.join(os.tmpdir(), 'cv-e2e-served-'));
    const root = path.join(folder, 'root');
    await mkdir(root);
    const args = ['--port', '0', '--root', root];
    if (rate) args.push('--rate', String(rate));
    for (const { prefix, user, password } of basicAuth) args.push('--basic-auth', `${prefix}:${user}:${password}`);

    const child = spawn(config.httpServer, args, { stdio: ['ignore', 'pipe', 'inherit'] });
    const ended = new Promise((resolve) => child.once('exit', resolve));
    const base = await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('cv-test-http-server printed no address')), ListenMs);
        child.once('error', reject);
        child.once('exit', (code) => reject(new Error(`cv-test-http-server ended with ${code} before listening`)));
        createInterface({ input: child.stdout }).once('line', (line) => {
            clearTimeout(timer);
            const match = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
            if (match) resolve(match[1]);
            else reject(new Error(`cv-test-http-server said: ${line}`));
        });
    }).catch(async (error) => {
        child.kill('SIGKILL');
        await removeUnlessKept(folder);
        throw error;
    });

    const url = (urlPath) => `${base}${urlPath}`;
    return {
        root,
        url,
        addFile: async (urlPath, content) => {
            const file = path.join(root, ...urlPath.split('/').filter(Boolean));
            await mkdir(path.dirname(file), { recursive: true });
            await writeFile(file, content);
            return url(urlPath);
        },
        stop: async () => {
            child.kill('SIGTERM');
            await settleWithin(ended, StopMs);
            child.kill('SIGKILL');
            await removeUnlessKept(folder);
        },
    };
}

/**
 * `length` bytes that look random and are the same for the same seed: a served file whose SHA-256 means something,
 * and that a failed run can make again.
 * @param {string} seed
 * @param {number} length
 */
export function seededBytes(seed, length) {
    const blocks = [];
    for (let counter = 0; blocks.length * 32 < length; counter++) {
        blocks.push(createHash('sha256').update(`${seed}:${counter}`).digest());
    }
    return Buffer.concat(blocks).subarray(0, length);
}
