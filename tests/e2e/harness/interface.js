// The real interface as a user works it: elements are found by their role and accessible name (as WebKit computes
// them) or by the attributes the interface already gives its rows and panels, and every step waits for what it
// needs to appear, so a dialog still fading in or a row not yet drawn is waited for rather than missed.

import { By, Key, WebElement } from 'selenium-webdriver';

import { waitForNoRole, waitForRole } from './accessible.js';
import { waitFor } from './wait.js';

/** @typedef {import('selenium-webdriver').WebDriver} WebDriver */
/** @typedef {import('selenium-webdriver').WebElement} WebElement */
/** @typedef {WebDriver | WebElement} Scope */
/** @typedef {string | RegExp} Name  an exact accessible name, or a pattern */
/**
 * What a download row shows: its status word, its progress in percent (null without a bar: only a running or paused
 * row has one), and the parts of its information line (bytes, speed, time left, or a failed download's error).
 * @typedef {{status: string, percent: number | null, info: string[]}} RowReading
 */

/**
 * Waits for the first shown element of `role` whose accessible name is `name`, inside `scope`, and for the page's
 * animations to end (harness/accessible.js).
 * @param {Scope} scope  the driver (the whole page) or an element such as a dialog
 * @param {string} role
 * @param {Name} name
 * @param {{timeoutMs?: number}} [options]
 * @returns {Promise<WebElement>}
 */
export function byRole(scope, role, name, { timeoutMs } = {}) {
    if (scope instanceof WebElement) return waitForRole(scope.getDriver(), role, name, { within: scope, timeoutMs });
    return waitForRole(scope, role, name, { timeoutMs });
}

/**
 * Replaces a field's text as a user does: select all of it, then type. (WebDriver's clear() empties the element
 * behind the interface's back, and a selection in the same key sequence as the text is lost in WebKit.)
 * @param {WebElement} field
 * @param {string} text
 */
export async function replaceText(field, text) {
    await field.click();
    await field.sendKeys(Key.chord(Key.CONTROL, 'a'));
    await field.sendKeys(text);
}

/**
 * The text of an element cut to its width with an ellipsis, which WebKit's rendered text reads as empty.
 * @param {WebElement} element
 */
const textOf = (element) => element.getAttribute('textContent');

/**
 * Opens the new-download dialog from the toolbar's Add menu.
 * @param {WebDriver} driver
 * @returns {Promise<WebElement>} the dialog
 */
export async function openNewDownloadDialog(driver) {
    const toolbar = await driver.findElement(By.css('nav[aria-label="Main toolbar"]'));
    await (await byRole(toolbar, 'button', 'Add')).click();
    await (await byRole(driver, 'menuitem', 'New download')).click();
    return byRole(driver, 'dialog', 'New download');
}

/**
 * Types a link into the new-download dialog's URL field.
 * @param {WebElement} dialog
 * @param {string} link
 */
export async function typeLink(dialog, link) {
    await (await byRole(dialog, 'textbox', 'URL')).sendKeys(link);
}

/**
 * Waits for the dialog's probe of the link to end with a file, and reads the name and the size line it shows.
 * @param {WebElement} dialog
 * @returns {Promise<{name: string, size: string}>}
 */
export function waitForProbedFile(dialog) {
    return waitFor(
        'the probed file name and size',
        async () => {
            if ((await dialog.findElements(By.css('[data-probe-status="probed"]'))).length === 0) return undefined;
            const panel = await dialog.findElement(By.css('[data-testid="file-panel"]'));
            const name = await textOf(await panel.findElement(By.css('span.truncate')));
            const size = await panel.findElement(By.css('[data-testid="size-line"]')).getText();
            return { name, size };
        },
        { timeoutMs: 20000 },
    );
}

/**
 * Waits for the dialog's probe of the link to end with an error, and returns the text shown under the field.
 * @param {WebElement} dialog
 */
export function waitForProbeError(dialog) {
    return waitFor(
        'the probe to report an error',
        async () => {
            if ((await dialog.findElements(By.css('[data-probe-status="error"]'))).length === 0) return undefined;
            return dialog.findElement(By.css('#url-error')).getText();
        },
        { timeoutMs: 20000 },
    );
}

/**
 * Waits for the dialog's probe of the link to say that the server asks for a login, and returns the panel's text.
 * @param {WebElement} dialog
 */
export function waitForLoginRequired(dialog) {
    return waitFor(
        'the probe to report a login demand',
        async () => {
            if ((await dialog.findElements(By.css('[data-probe-status="login"]'))).length === 0) return undefined;
            return dialog.findElement(By.css('[data-testid="login-panel"]')).getText();
        },
        { timeoutMs: 20000 },
    );
}

/**
 * Adds the dialog's download with "Start download" and waits for the dialog to close.
 * @param {WebDriver} driver
 * @param {WebElement} dialog
 */
export async function startDownload(driver, dialog) {
    await (await byRole(dialog, 'button', 'Start download')).click();
    await waitForNoRole(driver, 'dialog', 'New download');
}

/**
 * Waits for the download list's row of the file with that name.
 * @param {WebDriver} driver
 * @param {string} filename
 * @returns {Promise<WebElement>}
 */
export function downloadRow(driver, filename) {
    return waitFor(`the row of ${filename}`, async () => {
        for (const row of await driver.findElements(By.css('[data-download-item]'))) {
            const shown = await row.findElements(By.css('[data-filename]'));
            if (shown.length > 0 && (await textOf(shown[0])) === filename) return row;
        }
        return undefined;
    });
}

/**
 * @param {WebElement} row
 * @returns {Promise<RowReading>}
 */
export async function readRow(row) {
    const status = await row.findElement(By.css('[data-status-badge]')).getText();
    const bars = await row.findElements(By.css('[role=progressbar]'));
    const percent = bars.length > 0 ? Number(await bars[0].getAttribute('aria-valuenow')) : null;
    const info = await Promise.all((await row.findElements(By.css('[data-info-line] > span'))).map(textOf));
    return { status, percent, info };
}

/**
 * Waits until the row of `filename` shows what `matches` accepts, and returns that reading.
 * @param {WebDriver} driver
 * @param {string} filename
 * @param {string} what  for the failure message
 * @param {(reading: RowReading) => boolean} matches
 * @param {{timeoutMs?: number}} [options]
 */
export async function waitForRow(driver, filename, what, matches, { timeoutMs = 30000 } = {}) {
    /** @type {RowReading | undefined} */
    let last;
    return waitFor(
        `the row of ${filename} to show ${what}`,
        async () => {
            const reading = await readRow(await downloadRow(driver, filename));
            last = reading;
            return matches(reading) ? reading : undefined;
        },
        { timeoutMs, describe: () => `last reading: ${JSON.stringify(last)}` },
    );
}

/**
 * Chooses an item of a row's "More actions" menu.
 * @param {WebDriver} driver
 * @param {string} filename
 * @param {Name} item
 */
export async function chooseRowMenuItem(driver, filename, item) {
    const row = await downloadRow(driver, filename);
    await (await byRole(row, 'button', 'More actions')).click();
    await (await byRole(driver, 'menuitem', item)).click();
}

/**
 * Opens the details dialog of a download from its row's menu.
 * @param {WebDriver} driver
 * @param {string} filename  also the dialog's name
 * @returns {Promise<WebElement>}
 */
export async function openDetails(driver, filename) {
    await chooseRowMenuItem(driver, filename, 'Show details');
    return byRole(driver, 'dialog', filename);
}

/**
 * Opens the settings dialog from the toolbar's button, on the tab named `tab`.
 * @param {WebDriver} driver
 * @param {string} tab  the tab's name ("Downloads", "Notifications")
 * @returns {Promise<WebElement>}
 */
export async function openSettings(driver, tab) {
    await (await byRole(driver, 'button', 'Settings')).click();
    const dialog = await byRole(driver, 'dialog', 'Settings');
    await chooseSettingsTab(dialog, tab);
    return dialog;
}

/**
 * @param {WebElement} dialog  the settings dialog
 * @param {string} tab
 */
export async function chooseSettingsTab(dialog, tab) {
    const column = await dialog.findElement(By.css('[data-testid="settings-tabs"]'));
    const button = await byRole(column, 'button', tab);
    await button.click();
    await waitFor(`the settings tab ${tab}`, async () => (await button.getAttribute('aria-current')) === 'page');
}

/**
 * Starts recording every toast the page shows. A toast stays only a few seconds, and on a loaded machine the step
 * before a wait can outlast it, so waits read the record rather than the screen.
 * @param {WebDriver} driver
 */
export function watchToasts(driver) {
    return driver.executeScript(`
        if (window.__shownToasts) return;
        const shown = (window.__shownToasts = []);
        const recorded = new WeakSet();
        const record = () => {
            for (const toast of document.querySelectorAll('[data-sonner-toast]')) {
                if (recorded.has(toast)) continue;
                recorded.add(toast);
                shown.push(toast.innerText || toast.textContent);
            }
        };
        new MutationObserver(record).observe(document.body, { childList: true, subtree: true });
        record();
    `);
}

/**
 * The texts of the toasts shown since the page became ready and not yet taken by a wait, oldest first.
 * @param {WebDriver} driver
 * @returns {Promise<string[]>}
 */
export function shownToasts(driver) {
    return driver.executeScript('return window.__shownToasts ?? [];');
}

/**
 * Waits for a toast whose text holds `text`, shown now or since the last wait, and returns its whole text. A toast
 * counts once: the next wait for the same words needs a new toast.
 * @param {WebDriver} driver
 * @param {Name} text
 */
export async function waitForToast(driver, text) {
    /** @type {string[]} */
    let seen = [];
    const holds = (/** @type {string} */ toast) => (typeof text === 'string' ? toast.includes(text) : text.test(toast));
    const index = await waitFor(
        `a toast saying ${text}`,
        async () => {
            seen = await shownToasts(driver);
            const found = seen.findIndex(holds);
            return found === -1 ? undefined : found;
        },
        { describe: () => `toasts shown: ${JSON.stringify(seen)}` },
    );
    await driver.executeScript('window.__shownToasts.splice(arguments[0], 1);', index);
    return seen[index];
}
