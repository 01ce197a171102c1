// Files a run keeps for people to look at: screenshots and logs, in the folder CTest gives (CV_E2E_ARTIFACTS).

import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';

import { config } from './config.js';

/**
 * Saves what the driver's window shows as `<artefacts>/<name>.png` and returns the file's path.
 * @param {import('selenium-webdriver').WebDriver} driver
 * @param {string} name
 */
export async function saveScreenshot(driver, name) {
    await mkdir(config.artifacts, { recursive: true });
    const file = path.join(config.artifacts, `${name}.png`);
    await writeFile(file, Buffer.from(await driver.takeScreenshot(), 'base64'));
    return file;
}

/**
 * Saves `text` (a program's log) as `<artefacts>/<name>` and returns the file's path.
 * @param {string} name  the file's name, with its extension
 * @param {string} text
 */
export async function saveTextArtifact(name, text) {
    await mkdir(config.artifacts, { recursive: true });
    const file = path.join(config.artifacts, name);
    await writeFile(file, text);
    return file;
}
