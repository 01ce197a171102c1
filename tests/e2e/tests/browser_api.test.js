// The browser integration server listens on the port of the settings, taken at start, and its show-dialog route
// reaches the page.

import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { call, callWithoutWaiting, waitForEvent, waitForPage } from '../harness/hostcheck.js';
import { makeHome } from '../harness/home.js';
import { freePort, isListening } from '../harness/ports.js';
import { startProgram } from '../harness/program.js';
import { waitFor } from '../harness/wait.js';

const home = await makeHome();
after(() => home.remove());

test('a port set through update_settings serves /api/show-dialog after a restart', async () => {
    const port = await freePort();
    const first = await startProgram({ home });
    try {
        await waitForPage(first.driver);
        const settings = await call(first.driver, 'get_settings');
        const update = { settings: { ...settings.value, browser_integration_port: port } };
        assert.equal((await call(first.driver, 'update_settings', update)).ok, true);
        await callWithoutWaiting(first.driver, 'host:process.exit', { code: 0 });
        assert.equal(await first.exitStatus(), 0);
    } finally {
        await first.stop();
    }

    const second = await startProgram({ home });
    try {
        await waitForPage(second.driver);
        await waitFor(`the browser integration server on port ${port}`, () => isListening(port));
        const request = {
            url: 'https://files.example.com/a.iso',
            referrer: 'https://files.example.com/',
            filename: null,
        };
        const answer = await fetch(`http://127.0.0.1:${port}/api/show-dialog`, {
            method: 'POST',
            headers: { 'content-type': 'application/json' },
            body: JSON.stringify(request),
        });
        assert.equal(answer.status, 200);
        assert.deepEqual(await answer.json(), { success: true, error: null });

        const event = await waitForEvent(
            second.driver,
            'show-new-download-dialog',
            (payload) => payload?.url === request.url,
        );
        assert.deepEqual(event.payload, {
            url: request.url,
            referrer: request.referrer,
            filename: null,
            cookies: null,
            media_protocol: null,
            media_master_url: null,
        });
    } finally {
        await second.stop();
    }
});
