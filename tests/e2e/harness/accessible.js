// The interface as a user and assistive technology see it: elements found by their role and accessible name,
// which WebKit computes (WebDriver's computed role and label), and keys pressed as chords.

import { Key } from 'selenium-webdriver';

import { waitFor } from './wait.js';

// Where elements of a role can be; the computed role then decides.
const CandidatesOfRole = {
    button: 'button, [role="button"]',
    combobox: '[role="combobox"], select',
    dialog: '[role="dialog"], [role="alertdialog"]',
    textbox: 'input, textarea, [role="textbox"]',
};

/** @typedef {import('selenium-webdriver').WebElement} WebElement */

/**
 * The shown elements (under `within`, else anywhere) with this role whose accessible name is `name` (a text:
 * equal; a RegExp: matches).
 * @param {import('selenium-webdriver').WebDriver} driver
 * @param {string} role  an ARIA role: button, dialog, option, switch, combobox, textbox, listbox, ...
 * @param {string | RegExp} name
 * @param {WebElement} [within]
 * @returns {Promise<WebElement[]>}
 */
export async function findAllByRole(driver, role, name, within) {
    const selector = CandidatesOfRole[/** @type {keyof typeof CandidatesOfRole} */ (role)] ?? `[role="${role}"]`;
    // One script keeps the shown ones: WebDriver's own displayed check costs a round trip per element.
    /** @type {WebElement[]} */
    const shown = await driver.executeScript(
        `const [scope, selector] = arguments;
         return [...(scope ?? document).querySelectorAll(selector)].filter(
             (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden');`,
        within ?? null,
        selector,
    );
    /** @type {WebElement[]} */
    const found = [];
    for (const element of shown) {
        try {
            if ((await element.getAriaRole()) !== role) continue;
            const accessibleName = await element.getAccessibleName();
            if (typeof name === 'string' ? accessibleName === name : name.test(accessibleName)) found.push(element);
        } catch {
            // Replaced by a render meanwhile.
        }
    }
    return found;
}

/**
 * Waits for a shown element with this role and name under `within` (default: the whole page), and for the page's
 * animations to end, and returns the first.
 * @param {import('selenium-webdriver').WebDriver} driver
 * @param {string} role
 * @param {string | RegExp} name
 * @param {{within?: WebElement, timeoutMs?: number}} [options]
 * @returns {Promise<WebElement>}
 */
export async function waitForRole(driver, role, name, { within, timeoutMs } = {}) {
    const element = await waitFor(
        `the ${role} "${name}"`,
        async () => (await findAllByRole(driver, role, name, within))[0],
        { timeoutMs },
    );
    await settled(driver);
    return element;
}

/**
 * Waits for the page's finite animations (a dialog zooming in, a menu sliding open) to end: an element on its way
 * is not where a click lands.
 * @param {import('selenium-webdriver').WebDriver} driver
 */
export async function settled(driver) {
    await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        Promise.all(document.getAnimations()
            .filter((animation) => animation.effect?.getComputedTiming().iterations !== Infinity)
            .map((animation) => animation.finished.catch(() => undefined))).then(() => done());`);
}

/**
 * Waits until no shown element with this role and name is left.
 * @param {import('selenium-webdriver').WebDriver} driver
 * @param {string} role
 * @param {string | RegExp} name
 */
export function waitForNoRole(driver, role, name) {
    return waitFor(`the ${role} "${name}" to go`, async () => (await findAllByRole(driver, role, name)).length === 0);
}

/**
 * Presses Ctrl with `key` on the focused element, as a keyboard shortcut.
 * @param {import('selenium-webdriver').WebDriver} driver
 * @param {string} key
 */
export async function pressControl(driver, key) {
    await driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
}

/**
 * Chooses `option` in the drop-down (combobox) `trigger` as a user does: opens it, then clicks the option.
 * @param {import('selenium-webdriver').WebDriver} driver
 * @param {WebElement} trigger
 * @param {string | RegExp} option  the option's accessible name
 */
export async function choose(driver, trigger, option) {
    await trigger.click();
    await (await waitForRole(driver, 'option', option)).click();
    await waitFor('the drop-down to close', async () => (await trigger.getAttribute('aria-expanded')) === 'false');
    await settled(driver);
}
