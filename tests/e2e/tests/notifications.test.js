// Desktop notifications as the notification server receives them, and the window hidden to the tray: a queue
// whose finishing action is "notify" announces its end, a download that completes while the window is hidden is
// announced (one completed while it is shown is not), and the tray's Show item brings the window back.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { Key } from 'selenium-webdriver';

import { choose, pressControl, waitForNoRole, waitForRole } from '../harness/accessible.js';
import { saveText } from '../harness/artifacts.js';
import { config } from '../harness/config.js';
import * as bus from '../harness/dbus.js';
import { startHttpServer } from '../harness/http_server.js';
import { startNotificationDaemon } from '../harness/notifications.js';
import { invokeOk, sha256, sha256OfFile, startProduct, waitForDownload } from '../harness/product.js';
import { waitFor } from '../harness/wait.js';
import { isWindowShown, WindowTitle } from '../harness/x11.js';

const Artifact = 'notifications';
const TrayItem = bus.trayItemPath('corvantile-tray');
const AppName = 'Corvantile Downloader';
const DesktopEntry = 'com.corvantile.downloader';
const QueueName = 'Night shift';

/** @type {import('../harness/program.js').Program} */
let program;
/** @type {import('../harness/http_server.js').HttpServer} */
let server;
/** @type {import('../harness/notifications.js').NotificationDaemon} */
let daemon;
let downloads = '';

before(async () => {
    server = await startHttpServer();
    program = await startProduct();
    daemon = await startNotificationDaemon(program.session, Artifact);
    downloads = path.join(program.home.path, 'Downloads');
    await mkdir(downloads, { recursive: true });
});
after(async () => {
    if (program) await saveText(`${Artifact}.log`, await program.stdout());
    await daemon?.stop();
    await program?.stop();
    await server?.stop();
});

const visibility = () => program.driver.executeScript('return document.visibilityState;');

/**
 * Serves `size` random bytes as `name` and returns its URL and SHA-256.
 * @param {string} name
 * @param {number} size
 */
async function serve(name, size) {
    const content = randomBytes(size);
    return { url: await server.addFile(`/files/${name}`, content), sha: sha256(content) };
}

/** @param {string} filename */
function waitForCompleted(filename) {
    const completed = (/** @type {any} */ d) => d.filename === filename && d.status === 'completed';
    return waitForDownload(program, `${filename} to complete`, completed);
}

/** Makes a queue in the queue manager, as a user does, with the finishing action "Notify", and returns it. */
async function createNotifyingQueue() {
    const { driver } = program;
    await pressControl(driver, 'j');
    const manager = await waitForRole(driver, 'dialog', 'Manage queues');
    await (await waitForRole(driver, 'button', 'New queue', { within: manager })).click();
    const editor = await waitForRole(driver, 'dialog', 'New queue');
    await (await waitForRole(driver, 'textbox', 'Name', { within: editor })).sendKeys(QueueName);
    const finishingAction = await waitForRole(driver, 'combobox', /When the queue finishes/, { within: editor });
    await choose(driver, finishingAction, /Notify/);
    await program.screenshot(`${Artifact}-queue-editor`);
    await (await waitForRole(driver, 'button', 'Create queue', { within: editor })).click();
    await waitForNoRole(driver, 'dialog', 'New queue');
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitForNoRole(driver, 'dialog', 'Manage queues');

    const queues = await invokeOk(driver, 'get_queues');
    const queue = queues.find((/** @type {any} */ q) => q.name === QueueName);
    assert.ok(queue, `no queue "${QueueName}" in ${JSON.stringify(queues)}`);
    assert.equal(queue.post_action, 'notify');
    return queue;
}

test('a queue whose finishing action is "notify" announces its end through the notification server', async () => {
    const queue = await createNotifyingQueue();
    const file = await serve('night.bin', 384 * 1024);
    await invokeOk(program.driver, 'add_download', {
        url: file.url,
        destination: downloads,
        queue_id: queue.id,
        start_later: true,
    });
    await invokeOk(program.driver, 'start_queue', { id: queue.id });

    const done = await waitForCompleted('night.bin');
    assert.equal(await sha256OfFile(path.join(done.destination, done.filename)), file.sha);
    const record = await daemon.waitForRecord(
        'the "Queue complete" notification',
        (r) => r.summary === 'Queue complete',
    );
    assert.equal(record.body, `All downloads in "${QueueName}" have finished.`);
    assert.equal(record.app_name, AppName);
    assert.equal(record.hints['desktop-entry'], DesktopEntry);
    await program.screenshot(`${Artifact}-queue-complete`);
});

test("a closed window hides the page, a completion meanwhile is announced, the tray's Show item shows it", async () => {
    // The download that completed while the window was shown was not announced; its queue's end was, once.
    const before = await daemon.records();
    assert.deepEqual(before.filter((r) => r.summary === 'Download complete'), []);
    assert.equal(before.filter((r) => r.body.includes(QueueName) && r.summary === 'Queue complete').length, 1);

    const sent = await program.session.run(config.sendDeleteWindow, [WindowTitle]);
    assert.equal(sent.status, 0, sent.stderr);
    await waitFor('the window to be hidden', async () => !(await isWindowShown(program.session)), {
        describe: program.describe,
    });
    await waitFor('the page to be hidden', async () => (await visibility()) === 'hidden');

    const file = await serve('while-hidden.bin', 256 * 1024);
    await invokeOk(program.driver, 'add_download', {
        url: file.url,
        destination: downloads,
        queue_id: '00000000-0000-0000-0000-000000000000',
    });
    const record = await daemon.waitForRecord(
        'the "Download complete" notification',
        (r) => r.summary === 'Download complete',
    );
    assert.equal(record.body, 'while-hidden.bin');
    assert.equal(record.hints['desktop-entry'], DesktopEntry);
    const done = await waitForCompleted('while-hidden.bin');
    assert.equal(await sha256OfFile(path.join(done.destination, done.filename)), file.sha);

    const items = await bus.trayLayout(program.session, TrayItem);
    const show = items.find((item) => item.label === 'Show Corvantile Downloader');
    assert.ok(show, `no Show item in ${JSON.stringify(items)}`);
    await bus.clickTrayItem(program.session, TrayItem, show.id);
    await waitFor('the window to be shown again', () => isWindowShown(program.session), { describe: program.describe });
    await waitFor('the page to be visible', async () => (await visibility()) === 'visible');
    await program.screenshot(`${Artifact}-shown-again`);
});
