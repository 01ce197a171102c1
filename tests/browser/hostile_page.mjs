// A web page on another local origin tries to pause a running download through the browser integration server
// and to open its WebSocket feed. In headless Chromium (Debian's, driven by Playwright) both must be refused, the
// server must log both refusals, and the download must keep running.
//
//   node hostile_page.mjs CV_BENCH
//
// Runs `cv-bench download` against a local server that sends a few bytes and then stalls, kills it (the download
// stays in the data folder), then `cv-bench serve` on the same data folder, resumes the download through the
// server and opens the page. Exit status 0: passed, 1: failed, 77: skipped (no Chromium or playwright-core).

import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const Skipped = 77;
const ChromiumPath = '/usr/bin/chromium';
const StepLimitMs = 15000;

let chromium;
try {
    ({ chromium } = await import('playwright-core'));
} catch {
    console.log('SKIP: playwright-core is not installed (run scripts/install-deps)');
    process.exit(Skipped);
}
if (!existsSync(ChromiumPath)) {
    console.log(`SKIP: no Chromium at ${ChromiumPath} (run scripts/install-deps)`);
    process.exit(Skipped);
}

const cvBench = process.argv[2];

// The page of the other origin: its script reports what the browser let it do.
const HostilePage = `<!doctype html>
<title>Not the extension</title>
<script>
const params = new URLSearchParams(location.search);
const api = '127.0.0.1:' + params.get('api');
window.outcome = (async () => {
    const result = {};
    try {
        const answer = await fetch('http://' + api + '/api/downloads/' + params.get('id') + '/pause', { method: 'POST' });
        result.fetch = 'answered ' + answer.status;
    } catch {
        result.fetch = 'refused';
    }
    result.ws = await new Promise((resolve) => {
        const ws = new WebSocket('ws://' + api + '/ws');
        ws.onopen = () => resolve('open');
        ws.onerror = () => resolve('refused');
    });
    return result;
})();
</script>`;

// The other origin: the page at "/", and at "/big.iso" a large file that stalls after its first bytes, so that
// a download of it keeps running.
function startOrigin() {
    const stalled = new Set();
    const seen = [];
    const server = http.createServer((request, response) => {
        if (request.url.startsWith('/big.iso')) {
            seen.push(request.headers.range ?? 'whole');
            response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': 1 << 30 });
            response.write(Buffer.alloc(64 * 1024));
            stalled.add(response);
            return;
        }
        response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        response.end(HostilePage);
    });
    return new Promise((resolve) => {
        server.listen(0, '127.0.0.1', () =>
            resolve({
                port: server.address().port,
                seen,
                close: () => {
                    stalled.forEach((response) => response.destroy());
                    server.closeAllConnections();
                    server.close();
                },
            }),
        );
    });
}

async function until(what, test) {
    const deadline = Date.now() + StepLimitMs;
    for (;;) {
        const value = await test();
        if (value) {
            return value;
        }
        if (Date.now() > deadline) {
            throw new Error(`timed out waiting for ${what}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

// A program of ours, its output collected; `ended` resolves with its exit status.
function run(args) {
    const child = spawn(cvBench, args, { env: { ...process.env, NO_COLOR: '1' } });
    const output = { text: '' };
    child.stdout.on('data', (chunk) => (output.text += chunk));
    child.stderr.on('data', (chunk) => (output.text += chunk));
    const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
    return { child, output, ended };
}

// A request from a local tool: no Origin, the right Host.
function call(port, method, target) {
    return new Promise((resolve, reject) => {
        const request = http.request({ host: '127.0.0.1', port, method, path: target }, (response) => {
            let body = '';
            response.on('data', (chunk) => (body += chunk));
            response.on('end', () => resolve({ status: response.statusCode, body }));
        });
        request.on('error', reject);
        request.end();
    });
}

async function downloads(port) {
    return JSON.parse((await call(port, 'GET', '/api/downloads')).body);
}

const work = await mkdtemp(path.join(os.tmpdir(), 'cv-hostile-page-'));
const data = path.join(work, 'data');
const origin = await startOrigin();
let serve;
let browser;
let failed = false;
try {
    // A download that the next program finds in its data folder.
    const first = run(['download', `http://127.0.0.1:${origin.port}/big.iso`, '--dir', path.join(work, 'dl'), '--data', data]);
    await until('the download to start', () => origin.seen.some((range) => range !== 'bytes=0-0'));
    first.child.kill('SIGKILL');
    await first.ended;

    serve = run(['serve', '--data', data, '--port', '0']);
    const port = Number(
        (await until('the server to listen', () => serve.output.text.match(/listening on http:\/\/127\.0\.0\.1:(\d+)/)))[1],
    );
    const [stored] = await downloads(port);
    const resumed = await call(port, 'POST', `/api/downloads/${stored.id}/resume`);
    if (resumed.body !== '{"success":true,"error":null}') {
        throw new Error(`resume answered ${resumed.status} ${resumed.body}`);
    }
    await until('the download to run', async () => (await downloads(port))[0].status === 'downloading');

    browser = await chromium.launch({ executablePath: ChromiumPath, headless: true, args: ['--no-sandbox', '--no-proxy-server'] });
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${origin.port}/?api=${port}&id=${stored.id}`);
    const outcome = await page.evaluate(() => window.outcome);
    if (outcome.fetch !== 'refused' || outcome.ws !== 'refused') {
        throw new Error(`the page got through: ${JSON.stringify(outcome)}`);
    }
    const pageOrigin = `http://127.0.0.1:${origin.port}`;
    for (const target of [`/api/downloads/${stored.id}/pause`, '/ws']) {
        const line = `Refused a request from origin ${pageOrigin} to ${target}`;
        await until(`the log line "${line}"`, () => serve.output.text.includes(line));
    }
    const [after] = await downloads(port);
    if (after.status !== 'downloading') {
        throw new Error(`the download is ${after.status} after the page's attempt`);
    }

    serve.child.kill('SIGINT');
    const status = await Promise.race([serve.ended, new Promise((resolve) => setTimeout(() => resolve('hung'), StepLimitMs))]);
    if (status !== 0) {
        throw new Error(`cv-bench serve ended with ${status} after SIGINT`);
    }
    console.log('PASS: the page was refused twice, both refusals were logged, the download ran on');
} catch (error) {
    failed = true;
    console.error(`FAIL: ${error.message}`);
    if (serve) {
        console.error(serve.output.text.replace(/^/gm, 'cv-bench serve: '));
    }
} finally {
    await browser?.close();
    if (serve?.child.exitCode === null) {
        serve.child.kill('SIGKILL');
    }
    origin.close();
    await rm(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
