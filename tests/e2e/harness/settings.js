// The settings of a home's data folder before the program first opens it, written through cv-bench (the core
// without a window) in the home's keyring. Every first start gets its own browser-integration port this way: the default one would be
// shared by all the tests running at once.

import { config } from './config.js';
import { freePort } from './ports.js';
import { runCommand } from './session.js';

/**
 * Gives the home's data folder a free browser-integration port and records it as `home.port`.
 * @param {import('./home.js').Home} home
 */
export async function seedPort(home) {
    const port = await freePort();
    await updateSettings(home, { browser_integration_port: port });
    home.port = port;
}

/**
 * Changes settings of the home's data folder before the program opens it (a first start needs seedPort first).
 * @param {import('./home.js').Home} home
 * @param {Record<string, unknown>} changes
 */
export async function updateSettings(home, changes) {
    const settings = JSON.parse(await bench(home, ['get_settings']));
    await bench(home, ['update_settings', JSON.stringify({ settings: { ...settings, ...changes } })]);
}

/**
 * @param {import('./home.js').Home} home
 * @param {string[]} command
 */
async function bench(home, command) {
    const env = { ...process.env, ...home.env };
    // Inside the home's keyring: the password key the core makes at its first opening is stored where the
    // program's sessions look for it.
    const result = await runCommand(
        config.withSecretStore,
        [config.bench, 'invoke', '--data', home.dataFolder, ...command],
        env,
    );
    if (result.status !== 0) {
        throw new Error(`cv-bench invoke ${command[0]} failed (${result.status}): ${result.stderr}${result.stdout}`);
    }
    return result.stdout;
}
