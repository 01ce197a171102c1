// A throwaway user for the program: a HOME whose XDG folders lie inside it, in a temporary folder of its own, so
// `<home>/..` is a place the program must never reach. A home outlives program starts: a test that restarts the
// program hands the same home to the next start.

import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

import { config } from './config.js';

/** The program's data folder name under XDG_DATA_HOME (its application id). */
export const DataFolderName = 'com.corvantile.downloader';

/**
 * @typedef {object} Home
 * @property {string} root     the temporary folder that holds the home (and nothing the program may touch)
 * @property {string} path     HOME
 * @property {string} dataHome XDG_DATA_HOME
 * @property {string} dataFolder the program's data folder
 * @property {Record<string, string>} env HOME and the XDG folders except XDG_RUNTIME_DIR (one per start), and
 *   CV_KEYRING_HOME: the home's throwaway keyring, kept beside it so that every session of this home finds it
 * @property {number} [port] the browser-integration port the harness gave the data folder (harness/settings.js)
 * @property {() => Promise<void>} remove removes the whole temporary folder (kept with CV_E2E_KEEP=1)
 */

/** @returns {Promise<Home>} */
export async function makeHome() {
    const root = await mkdtemp(path.join(os.tmpdir(), 'cv-e2e-home-'));
    const home = path.join(root, 'home');
    const env = {
        HOME: home,
        XDG_CONFIG_HOME: path.join(home, '.config'),
        XDG_DATA_HOME: path.join(home, '.local/share'),
        XDG_CACHE_HOME: path.join(home, '.cache'),
    };
    for (const folder of Object.values(env)) await mkdir(folder, { recursive: true, mode: 0o700 });
    // Not inside the home: the program never sees the daemon's files.
    env.CV_KEYRING_HOME = path.join(root, 'keyring');
    return {
        root,
        path: home,
        dataHome: env.XDG_DATA_HOME,
        dataFolder: path.join(env.XDG_DATA_HOME, DataFolderName),
        env,
        remove: () => removeUnlessKept(root),
    };
}

/** @param {string} folder */
export async function removeUnlessKept(folder) {
    if (config.keepTemp) {
        console.log(`kept ${folder}`);
        return;
    }
    await rm(folder, { recursive: true, force: true });
}
