// Names in the list sort as the interface's language orders them, letter case aside and numbers by value, in the
// real window. On a machine whose locale is C, WebKit's own default collation is POSIX's, which orders by code
// point: every capital before every small letter.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { By } from 'selenium-webdriver';

import { choose, waitForRole } from '../harness/accessible.js';
import { catalogue } from '../harness/catalogue.js';
import { invokeOk, startProduct } from '../harness/product.js';
import { waitFor } from '../harness/wait.js';

const DefaultQueue = '00000000-0000-0000-0000-000000000000';
const Names = ['ubuntu-24.04.iso', 'Quarterly Report 2026.pdf', 'debian-12.iso', 'fedora-40.iso', 'ubuntu-8.04.iso'];
const Ascending = ['debian-12.iso', 'fedora-40.iso', 'Quarterly Report 2026.pdf', 'ubuntu-8.04.iso', 'ubuntu-24.04.iso'];

const en = catalogue('en');

/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    program = await startProduct({ env: { LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' } });
});
after(() => program?.stop());

/** The names of the rows, top to bottom as drawn (rows are placed by their offsets, not their order). */
async function shownNames() {
    const rows = await program.driver.findElements(By.css('[data-download-item]'));
    const placed = await Promise.all(
        rows.map(async (row) => ({
            top: (await row.getRect()).y,
            name: await row.findElement(By.css('[data-filename]')).getAttribute('textContent'),
        })),
    );
    return placed.sort((a, b) => a.top - b.top).map((row) => row.name);
}

test('names sort ascending as people read them, whatever their letter case', async () => {
    const { driver } = program;
    const { default_download_path: folder } = await invokeOk(driver, 'get_settings');
    for (const name of Names) {
        // Queued and never started: nothing is fetched.
        await invokeOk(driver, 'add_download', {
            url: `http://127.0.0.1:9/${encodeURIComponent(name)}`,
            destination: folder,
            queue_id: DefaultQueue,
            probed_info: { filename: name },
            start_later: true,
        });
    }
    await waitFor('every row', async () => (await shownNames()).length === Names.length);
    await choose(driver, await waitForRole(driver, 'combobox', en('filterBar.sortLabel')), en('sort.name'));
    await (await waitForRole(driver, 'button', en('sort.descending'))).click();
    await waitForRole(driver, 'button', en('sort.ascending'));
    /** @type {string[]} */
    let names = [];
    await waitFor(
        'the names in ascending order',
        async () => JSON.stringify((names = await shownNames())) === JSON.stringify(Ascending),
        { describe: () => `shown: ${JSON.stringify(names)}` },
    );
    assert.deepEqual(names, Ascending);
});
