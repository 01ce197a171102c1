// A reloaded page (the interface's reset reloads it) gets a bridge of its own at once: its first call is answered
// and the replaced document's delivery requests, which its script may still send for a moment, are refused
// instead of taking turns with the new page's. A start posted by page script, with no new document, is refused
// and logged, and the page goes on being answered.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { call, waitForPage } from '../harness/hostcheck.js';
import { logLines } from '../harness/logs.js';
import { startProgram } from '../harness/program.js';
import { waitFor } from '../harness/wait.js';

const Reloads = 5;

/** @type {import('../harness/program.js').Program} */
let program;
before(async () => {
    program = await startProgram();
});
after(() => program?.stop());

test('every reloaded page has its first call answered and hears the program', async () => {
    await waitForPage(program.driver);
    for (let reload = 1; reload <= Reloads; reload++) {
        await program.driver.executeScript('window.__replaced = true; setTimeout(() => location.reload(), 50);');
        await waitFor(
            `document ${reload + 1}`,
            async () =>
                program.driver
                    .executeScript('return window.__replaced === undefined && window.__hostcheck__ !== undefined;')
                    .catch(() => false),
            { describe: program.describe },
        );
        await waitForPage(program.driver);
        const answer = await call(program.driver, 'host:app.version', {});
        assert.equal(answer.ok, true, `reload ${reload}: ${JSON.stringify(answer)}`);
    }
});

test('a start forged by page script is refused and logged, and every later call is answered', async () => {
    await waitForPage(program.driver);
    const refused = await program.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        window.webkit.messageHandlers.corvantileDeliver
            .postMessage({doc: 'forged', start: true})
            .then(() => done('answered'), (error) => done(String(error && error.message)));`);
    assert.equal(refused, 'This document was replaced');
    for (let n = 0; n < 3; n++) {
        const answer = await call(program.driver, 'host:app.version', {});
        assert.equal(answer.ok, true, JSON.stringify(answer));
    }
    const logged = logLines(await program.stdout()).filter((line) => line.includes('Refused a delivery request'));
    assert.equal(logged.length, 1, logged.join('\n'));
});
