// A damaged database does not stop the program: it is kept aside in the data folder, the window opens on an empty
// list, and a notice names the kept file.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, test } from 'node:test';

import { saveScreenshot } from '../harness/artifacts.js';
import { makeHome } from '../harness/home.js';
import * as ui from '../harness/interface.js';
import { invokeOk, startProduct } from '../harness/product.js';
import { isWindowShown } from '../harness/x11.js';

const home = await makeHome();
after(() => home.remove());

test('a start on a damaged database shows the window, an empty list and a notice naming the kept file', async () => {
    // A data folder of its own, so that no seeding opens the database before the program does.
    await mkdir(home.dataFolder, { recursive: true, mode: 0o700 });
    const damaged = randomBytes(8 * 1024);
    await writeFile(path.join(home.dataFolder, 'downloads.db'), damaged, { mode: 0o600 });

    const program = await startProduct({ home });
    try {
        const kept = (await readdir(home.dataFolder)).filter((name) => name.startsWith('downloads.db.damaged-'));
        assert.equal(kept.length, 1, `the data folder holds ${JSON.stringify(await readdir(home.dataFolder))}`);
        const keptFile = path.join(home.dataFolder, kept[0]);
        assert.deepEqual(await readFile(keptFile), damaged, 'the damaged file is kept as it was');

        const notice = await ui.waitForToast(program.driver, keptFile);
        assert.match(notice, /damaged/);
        assert.equal(await isWindowShown(program.session), true);
        await saveScreenshot(program.session, 'damaged-database-notice');
        assert.deepEqual(await invokeOk(program.driver, 'get_downloads'), []);
    } finally {
        await program.stop();
    }
});
