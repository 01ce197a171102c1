// The accelerators the menus show, pressed as a user presses them (X key events through GTK): each does what its
// item does, once, and none of them acts while a text field or a dialog has the keys. Ctrl+Q ends the program
// with status 0.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { By } from 'selenium-webdriver';

import { waitForNoRole } from '../harness/accessible.js';
import { catalogue } from '../harness/catalogue.js';
import { byRole } from '../harness/interface.js';
import { pressKeys } from '../harness/keyboard.js';
import { startProduct } from '../harness/product.js';
import { waitFor } from '../harness/wait.js';

const t = catalogue('en');

/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    program = await startProduct();
});
after(() => program?.stop());

/** Whether the sidebar is shown in full: the toolbar's sidebar button says so. */
async function sidebarShown() {
    const toggle = await program.driver.findElement(By.css('nav button[aria-pressed]'));
    return (await toggle.getAttribute('aria-pressed')) === 'true';
}

const press = (/** @type {string[]} */ ...chords) => pressKeys(program.session, ...chords);

/** Waits until the search field holds `text`: the keys pressed before it have all been handled. */
function waitForSearchText(/** @type {string} */ text) {
    return waitFor(`the search field to read "${text}"`, async () => {
        const field = await program.driver.findElement(By.css('input[type="search"]'));
        return (await field.getAttribute('value')) === text;
    });
}

test('the accelerators act nowhere while a text field has the keys', async () => {
    assert.equal(await sidebarShown(), true);
    await (await program.driver.findElement(By.css('input[type="search"]'))).click();
    await press('ctrl+b', 'ctrl+shift+n', 'ctrl+q', 'z');
    await waitForSearchText('z');
    assert.equal(await sidebarShown(), true);
    assert.deepEqual(await program.driver.findElements(By.css('[role="dialog"]')), []);
    assert.equal(await program.exitStatus({ timeoutMs: 0 }).catch(() => 'running'), 'running');
    await press('BackSpace', 'Escape');
    await waitForSearchText('');
    // Out of the field: the focus goes back to the page.
    await program.driver.executeScript('document.activeElement.blur();');
});

test('Ctrl+B hides and shows the sidebar, once for each press', async () => {
    // A toggle fired twice per press would leave the sidebar as it was.
    await press('ctrl+b');
    await waitFor('the sidebar to fold', async () => !(await sidebarShown()));
    await press('ctrl+b');
    await waitFor('the sidebar to unfold', sidebarShown);
});

test('Ctrl+Shift+N opens the batch import; inside it the accelerators do nothing', async () => {
    await press('ctrl+shift+n');
    const dialog = await byRole(program.driver, 'dialog', t('batchImport.title'));
    const field = await dialog.findElement(By.css('textarea'));
    await field.click();
    await press('ctrl+b', 'ctrl+q', 'x');
    await waitFor('the typed key to reach the dialog', async () => (await field.getAttribute('value')) === 'x');
    assert.equal(await sidebarShown(), true);
    await program.driver.executeScript('document.activeElement.blur();');
    await press('ctrl+b', 'Escape');
    await waitForNoRole(program.driver, 'dialog', t('batchImport.title'));
    assert.equal(await sidebarShown(), true);
});

test('Ctrl+Q ends the program with status 0', async () => {
    await press('ctrl+q');
    assert.equal(await program.exitStatus(), 0);
});
