// Settings changed in the settings dialog outlive the program: the retry delay (kept by the back end) and the
// "Download complete" notification switch (kept by the interface) read the same after Quit and a new start on the
// same home.

import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { saveText } from '../harness/artifacts.js';
import { AppPath, busAnswer } from '../harness/dbus.js';
import { makeHome } from '../harness/home.js';
import { waitForNoRole } from '../harness/accessible.js';
import * as ui from '../harness/interface.js';
import { invokeOk, startProduct } from '../harness/product.js';

const RetryDelayLabel = 'Retry delay (seconds)';
const NotifyLabel = 'Notify on completion';
const RetryDelay = 45;

const home = await makeHome();
after(() => home.remove());

/**
 * The retry delay and the completion switch as the settings dialog shows them; the dialog is left open.
 * @param {import('selenium-webdriver').WebDriver} driver
 */
async function shownSettings(driver) {
    const dialog = await ui.openSettings(driver, 'Downloads');
    const retryDelay = await (await ui.byRole(dialog, 'textbox', RetryDelayLabel)).getAttribute('value');
    await ui.chooseSettingsTab(dialog, 'Notifications');
    const notify = await (await ui.byRole(dialog, 'switch', NotifyLabel)).getAttribute('aria-checked');
    return { dialog, retryDelay, notify };
}

test('a changed retry delay and completion switch are saved and read back after a restart', async () => {
    const first = await startProduct({ home });
    try {
        const shown = await shownSettings(first.driver);
        assert.deepEqual([shown.retryDelay, shown.notify], ['30', 'true']);
        await ui.chooseSettingsTab(shown.dialog, 'Downloads');
        const retryDelay = await ui.byRole(shown.dialog, 'textbox', RetryDelayLabel);
        await ui.replaceText(retryDelay, String(RetryDelay));
        await ui.chooseSettingsTab(shown.dialog, 'Notifications');
        await (await ui.byRole(shown.dialog, 'switch', NotifyLabel)).click();
        await first.screenshot('settings_persist-changed');
        await (await ui.byRole(shown.dialog, 'button', 'Save changes')).click();
        await waitForNoRole(first.driver, 'dialog', 'Settings');

        // The menu bar's Quit: the page writes what it holds, then the program ends.
        await busAnswer(first.session, AppPath, 'org.gtk.Actions.Activate', ['role-quit', '[]', '{}']);
        assert.equal(await first.exitStatus(), 0);
    } finally {
        await saveText('settings_persist-first.log', await first.stdout());
        await first.stop();
    }

    const second = await startProduct({ home });
    try {
        const kept = await shownSettings(second.driver);
        assert.deepEqual([kept.retryDelay, kept.notify], [String(RetryDelay), 'false']);
        await second.screenshot('settings_persist-restarted');
        // The switch is the interface's own setting, kept in the page's storage; the back end keeps the delay.
        assert.equal((await invokeOk(second.driver, 'get_settings')).retry_delay_seconds, RetryDelay);
    } finally {
        await saveText('settings_persist-second.log', await second.stdout());
        await second.stop();
    }
});
