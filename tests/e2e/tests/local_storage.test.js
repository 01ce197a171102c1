// The page's local storage lives in the data folder: it outlives an exit asked for by the page, and the exit
// status is the one the page asked for.

import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { callWithoutWaiting, waitForPage } from '../harness/hostcheck.js';
import { makeHome } from '../harness/home.js';
import { startProgram } from '../harness/program.js';

const StartedLine = 'Corvantile Downloader initialized successfully';

const home = await makeHome();
after(() => home.remove());

/** @param {string} text */
const countStarts = (text) => text.split('\n').filter((line) => line.includes(StartedLine)).length;

test('host:process.exit ends the program with its code, and local storage is there at the next start', async () => {
    const first = await startProgram({ home });
    try {
        await waitForPage(first.driver);
        await first.driver.executeScript("localStorage.setItem('e2e-key', 'kept across starts');");
        await callWithoutWaiting(first.driver, 'host:process.exit', { code: 3 });
        assert.equal(await first.exitStatus(), 3);
        assert.equal(countStarts(await first.stdout()), 1);
    } finally {
        await first.stop();
    }

    const second = await startProgram({ home });
    try {
        await waitForPage(second.driver);
        assert.equal(
            await second.driver.executeScript("return localStorage.getItem('e2e-key');"),
            'kept across starts',
        );
    } finally {
        await second.stop();
    }
});
