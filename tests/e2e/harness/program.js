// One start of the program under WebDriver: a session of its own (display, bus, keyring), WebKitWebDriver on a
// free port, and a selenium session whose browser is the program behind an exit-status wrapper. The wrapper runs
// the real program with the links as its command line, writes its standard output and error to files and its
// exit status to a third, and exits with that status.

import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { chmod, copyFile, mkdir, mkdtemp, readdir, readFile, readlink, rename, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

import { Builder } from 'selenium-webdriver';

import { saveScreenshot } from './artifacts.js';
import { config, ProgramBrowserName } from './config.js';
import { makeHome, removeUnlessKept } from './home.js';
import { freePort } from './ports.js';
import { childrenOf, cpuShare, processRunning } from './processes.js';
import { sessionLog, startSession } from './session.js';
import { seedPort } from './settings.js';
import { settleWithin, waitFor } from './wait.js';

const DriverStartMs = 15000;
// How long the program has to open its automation session once WebKitWebDriver has started it.
const SessionStartMs = 120000;
const AttemptsToListen = 3;
const ExitStatusMs = 15000;
const QuitMs = 10000;
const BacktraceMs = 60000;
const LiveStacksMs = 30000;
const DisplayAnswerMs = 5000;
// How long a hung process's CPU use is watched: busy at work, or waiting.
const BusyWindowMs = 1000;

/**
 * @typedef {object} StartOptions
 * @property {string} [binary]      the program (default: the hostcheck program)
 * @property {string[]} [links]     its command line after --automation
 * @property {Record<string, string>} [env] more environment for the program (CORVANTILE_LOG=debug)
 * @property {import('./home.js').Home} [home] a home from makeHome, kept by stop(); default: a fresh one
 * @property {string} [browserName] what the automation session reports (default: the program's name)
 */

/**
 * @typedef {object} Program
 * @property {import('selenium-webdriver').WebDriver} driver
 * @property {import('./home.js').Home} home
 * @property {string} runDir        this start's folder: logs, wrapper, exit status
 * @property {import('./session.js').Session} session   run(command, args) inside the display and bus
 * @property {() => Promise<number | undefined>} pid  the program's process id while it runs
 * @property {(options?: {timeoutMs?: number}) => Promise<number>} exitStatus waits for the program to end
 * @property {() => Promise<string>} stdout  what the program wrote so far
 * @property {() => Promise<string>} stderr
 * @property {(name: string) => Promise<string>} screenshot saves a PNG into the artefacts folder, returns its path
 * @property {() => Promise<string>} describe the logs, for a failure message
 * @property {() => Promise<void>} stop ends everything and removes the folders (a given home stays)
 */

/**
 * @param {StartOptions} [options]
 * @returns {Promise<Program>}
 */
export async function startProgram({
    binary = config.hostcheck,
    links = [],
    env = {},
    home,
    browserName = ProgramBrowserName,
} = {}) {
    const ownsHome = !home;
    const programHome = home ?? (await makeHome());
    if (!existsSync(programHome.dataFolder)) await seedPort(programHome);
    const runDir = await makeRunDir();
    const wrapper = await writeExitStatusWrapper(runDir, binary);
    let started;
    try {
        started = await startWebDriver(runDir, {
            ...programHome.env,
            ...env,
            XDG_RUNTIME_DIR: path.join(runDir, 'runtime'),
        });
    } catch (error) {
        await removeUnlessKept(runDir);
        if (ownsHome) await programHome.remove();
        throw new Error(`The program did not start under WebDriver: ${error.message}`);
    }
    const { port, session } = started;

    const files = programFiles(runDir);
    const describe = async () =>
        [
            `stdout:\n${await files.stdout()}`,
            `stderr:\n${await files.stderr()}`,
            await sessionLog(runDir),
            await files.backtrace(),
        ].join('\n');
    /** @type {import('selenium-webdriver').WebDriver | undefined} */
    let driver;
    const stop = async () => {
        await keepCrash(runDir, files);
        // A program that is gone or stuck must not hold the cleanup: the session's end takes it down anyway.
        if (driver) await settleWithin(driver.quit(), QuitMs);
        await session.stop();
        await removeUnlessKept(runDir);
        if (ownsHome) await programHome.remove();
    };

    try {
        const server = `http://127.0.0.1:${port}`;
        const starting = new Builder()
            .usingServer(server)
            .withCapabilities({
                browserName,
                // WebKitWebDriver starts the browser with these arguments only: it adds no --automation of its own.
                'webkitgtk:browserOptions': { binary: wrapper, args: ['--automation', ...links] },
            })
            .build();
        driver = await sessionOrEnd(starting, files, describe);
    } catch (error) {
        const logs = await describe();
        await stop();
        throw new Error(`The program did not start under WebDriver: ${error.message}\n${logs}`);
    }

    const program = driver;
    return {
        driver: program,
        home: programHome,
        runDir,
        session,
        pid: files.pid,
        // A program that does not end within a wait is stuck somewhere: the failure carries where each of its
        // threads stands. A wait of 0 only asks whether it still runs, which is no failure: gdb stays out of it.
        exitStatus: ({ timeoutMs = ExitStatusMs } = {}) =>
            waitFor('the program to exit', files.exitStatus, {
                timeoutMs,
                describe:
                    timeoutMs > 0
                        ? async () =>
                              [await describe(), await liveStacks(await files.pid()), await displayState(session)].join(
                                  '\n',
                              )
                        : describe,
            }),
        stdout: files.stdout,
        stderr: files.stderr,
        screenshot: (name) => saveScreenshot(session, name),
        describe,
        stop,
    };
}

/**
 * The driver once its session is open, or a failure as soon as the program ends before that: WebKitWebDriver waits
 * without end for a browser that never connects, such as a binary that cannot be run or a start that aborts.
 * @param {import('selenium-webdriver').ThenableWebDriver} starting  the builder's driver, which resolves with the
 *   session
 * @param {ReturnType<typeof programFiles>} files
 * @param {() => Promise<string>} describe
 * @returns {Promise<import('selenium-webdriver').WebDriver>}
 */
async function sessionOrEnd(starting, files, describe) {
    /** @type {{driver: import('selenium-webdriver').WebDriver} | {error: unknown} | undefined} */
    let opened;
    Promise.resolve(starting).then(
        (driver) => (opened = { driver }),
        (error) => (opened = { error }),
    );
    const outcome = await waitFor(
        'the program to open its automation session',
        async () => {
            if (opened) return opened;
            const status = await files.exitStatus();
            return status === undefined ? undefined : { status };
        },
        { timeoutMs: SessionStartMs, describe },
    );
    if ('status' in outcome) throw new Error(`the program ended with status ${outcome.status} before its session`);
    if ('error' in outcome) throw outcome.error;
    return outcome.driver;
}

/**
 * What each file descriptor of the running process `pid` is (a descriptor that a thread waits on tells which
 * peer it waits for), then every thread's stack, read by gdb, or why there are none.
 * @param {number | undefined} pid
 * @returns {Promise<string>}
 */
async function liveStacks(pid) {
    if (pid === undefined) return 'stacks: the program has no process';
    // How busy it is and its descriptors are read before gdb stops the process.
    const busy = busyText(pid, await cpuShare(pid, BusyWindowMs));
    const descriptors = await descriptorsOf(pid);
    const stacks = await gdbBatch(pid, [
        // First the main thread's wait, when it is in poll(): which descriptor it waits on.
        'thread 1', 'frame function __GI___poll', 'print *fds',
        // -c: a thread whose stack gdb cannot read does not end the listing of the others.
        'info threads', 'thread apply all -c bt',
    ]);
    return `${busy}\n${descriptors}\n${stacks}`;
}

/**
 * @param {number} pid
 * @param {number | undefined} share  percent of one CPU
 */
function busyText(pid, share) {
    return share === undefined
        ? `process ${pid} ended while its CPU use was read`
        : `process ${pid} used ${share} % of a CPU over ${BusyWindowMs} ms`;
}

/**
 * gdb's output for `commands` run on the live process `pid`, or why there is none.
 * @param {number} pid
 * @param {string[]} commands
 * @returns {Promise<string>}
 */
function gdbBatch(pid, commands) {
    return new Promise((resolve) => {
        execFile(
            'gdb',
            ['-batch', '-nx', '-p', String(pid), ...commands.flatMap((command) => ['-ex', command])],
            { timeout: LiveStacksMs, maxBuffer: 16 * 1024 * 1024 },
            (error, stdout, stderr) => {
                const failure = error ? `\n${error.message}\n${stderr}` : '';
                resolve(`stacks of process ${pid}:\n${stdout}${failure}`);
            },
        );
    });
}

/**
 * The session's X server as another client finds it: whether it answers at once, which clients it holds, how
 * busy it is and where its threads stand. A program waiting for an X reply waits on a server that is busy (with
 * that program's own earlier requests too: a window that redraws without pause keeps it so), or on one that no
 * longer serves it.
 * @param {import('./session.js').Session} session
 * @returns {Promise<string>}
 */
async function displayState(session) {
    const display = session.env.DISPLAY ?? '';
    const started = performance.now();
    const property = await session.run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], {
        timeoutMs: DisplayAnswerMs,
    });
    const tookMs = Math.round(performance.now() - started);
    const answered =
        property.status === null
            ? `no answer within ${DisplayAnswerMs} ms`
            : `answered in ${tookMs} ms: ${property.stdout.trim()}${property.stderr.trim()}`;
    const clients = await session.run('xlsclients', ['-a', '-l'], { timeoutMs: DisplayAnswerMs });
    const server = processRunning('Xvfb', display);
    const serverBusy = server === undefined ? '' : busyText(server, await cpuShare(server, BusyWindowMs));
    const serverStacks =
        server === undefined ? 'no X server process found' : await gdbBatch(server, ['thread apply all -c bt']);
    return [
        `display ${display}: a root property read by another client ${answered}`,
        `its clients:\n${clients.stdout}${clients.stderr}`,
        `its server: ${serverBusy}\n${serverStacks}`,
    ].join('\n');
}

/**
 * Each open descriptor of process `pid` and, for a socket, its kind and addresses from /proc/net.
 * @param {number} pid
 * @returns {Promise<string>}
 */
async function descriptorsOf(pid) {
    /** @type {Map<string, string>} */
    const sockets = new Map();
    for (const table of ['tcp', 'tcp6', 'unix']) {
        const text = await readFile(`/proc/${pid}/net/${table}`, 'utf8').catch(() => '');
        for (const line of text.split('\n').slice(1)) {
            const fields = line.trim().split(/\s+/);
            if (table === 'unix' && fields.length >= 7) sockets.set(fields[6], `unix ${fields[7] ?? '(unnamed)'}`);
            else if (fields.length >= 10) sockets.set(fields[9], `${table} ${fields[1]} -> ${fields[2]} state ${fields[3]}`);
        }
    }
    const peers = await unixPeers();
    const folder = `/proc/${pid}/fd`;
    /** @type {string[]} */
    let names;
    try {
        names = await readdir(folder);
    } catch (error) {
        return `descriptors of process ${pid}: none read (${error.message})`;
    }
    const lines = await Promise.all(
        names.map(async (name) => {
            const target = await readlink(path.join(folder, name)).catch(() => '?');
            const inode = /^socket:\[(\d+)\]$/.exec(target)?.[1];
            return `  ${name} ${target}${inode ? ` ${sockets.get(inode) ?? ''}${peers.get(inode) ?? ''}` : ''}`;
        }),
    );
    return `descriptors of process ${pid}:\n${lines.join('\n')}`;
}

/**
 * For each connected local socket on the machine, by inode: its queues and its peer socket with the process that
 * holds the peer (from `ss`). A reply that never comes waits on a peer that is gone, or that does not read.
 * @returns {Promise<Map<string, string>>}
 */
async function unixPeers() {
    const listing = await new Promise((resolve) =>
        execFile('ss', ['-xpna'], { timeout: LiveStacksMs, maxBuffer: 16 * 1024 * 1024 }, (_error, stdout) =>
            resolve(stdout ?? ''),
        ),
    );
    /** @type {Map<string, {queues: string, peer: string, process: string}>} */
    const byInode = new Map();
    for (const line of listing.split('\n').slice(1)) {
        const [, , receiveQueue, sendQueue, , inode, , peer, ...process] = line.trim().split(/\s+/);
        if (inode !== undefined && peer !== undefined) {
            byInode.set(inode, { queues: `${receiveQueue}/${sendQueue}`, peer, process: process.join(' ') });
        }
    }
    /** @type {Map<string, string>} */
    const described = new Map();
    for (const [inode, socket] of byInode) {
        const peer = byInode.get(socket.peer);
        const peerText = peer ? `${socket.peer} (queues ${peer.queues} ${peer.process})` : socket.peer;
        described.set(inode, `; queues ${socket.queues}, peer ${peerText}`);
    }
    return described;
}

/**
 * WebKitWebDriver in a new session, answering on a free port. A process outside the tests can still take the port
 * between freePort() and the driver's own bind: the driver then ends at once ("Unable to listen"), and a new session
 * tries another port.
 *
 * @param {string} runDir
 * @param {Record<string, string>} env
 * @returns {Promise<{port: number, session: import('./session.js').Session}>}
 */
async function startWebDriver(runDir, env) {
    for (let attempt = 1; ; attempt++) {
        const port = await freePort();
        const session = await startSession({ runDir, env, command: [config.webDriver, `--port=${port}`] });
        let ended = false;
        session.ended.then(() => (ended = true));
        const answers = () =>
            fetch(`http://127.0.0.1:${port}/status`).then(
                (answer) => answer.ok,
                () => false,
            );
        try {
            await waitFor('WebKitWebDriver to answer', async () => ended || (await answers()), {
                timeoutMs: DriverStartMs,
                describe: () => sessionLog(runDir),
            });
        } catch (error) {
            await session.stop();
            throw error;
        }
        if (!ended) return { port, session };
        const log = await sessionLog(runDir);
        await session.stop();
        if (attempt === AttemptsToListen || !log.includes('Unable to listen')) {
            throw new Error(`WebKitWebDriver ended before it answered\n${log}`);
        }
        // The next session writes its own environment file and log.
        await rm(path.join(runDir, 'session.env'), { force: true });
        await rm(path.join(runDir, 'session.log'), { force: true });
    }
}

/**
 * Runs the program without WebDriver, in a session of its own, and waits for it to end: for starts that must
 * fail before the main window shows. `whileRunning` acts in the session meanwhile (a dialog that waits for the
 * user); what it answers is returned as `seen`.
 *
 * @template T
 * @param {{binary?: string, links?: string[], env?: Record<string, string>, home: import('./home.js').Home,
 *          timeoutMs?: number, whileRunning?: (session: import('./session.js').Session) => Promise<T>}} options
 * @returns {Promise<{status: number, stdout: string, stderr: string, seen: T | undefined}>}
 */
export async function runProgramToEnd({
    binary = config.hostcheck,
    links = [],
    env = {},
    home,
    timeoutMs = 20000,
    whileRunning = undefined,
}) {
    const runDir = await makeRunDir();
    // These starts are meant to fail, often by aborting: a core and its stacks would only cost time.
    const wrapper = await writeExitStatusWrapper(runDir, binary, { keepCrashes: false });
    const session = await startSession({
        runDir,
        env: { ...home.env, ...env, XDG_RUNTIME_DIR: path.join(runDir, 'runtime') },
        command: [wrapper, ...links],
    });
    const files = programFiles(runDir);
    try {
        const seen = whileRunning === undefined ? undefined : await whileRunning(session);
        const status = await waitFor('the program to end', files.exitStatus, {
            timeoutMs,
            describe: async () => `stdout:\n${await files.stdout()}\nstderr:\n${await files.stderr()}`,
        });
        return { status, stdout: await files.stdout(), stderr: await files.stderr(), seen };
    } finally {
        await session.stop();
        await removeUnlessKept(runDir);
    }
}

/**
 * A program that crashed leaves its core and stacks in the run folder, which stop() removes: they go to the
 * artefacts folder, and the stacks into the test's log. gdb takes a few seconds to write the stacks, and the wrapper
 * writes the exit status after them.
 * @param {string} runDir
 * @param {ReturnType<typeof programFiles>} files
 */
async function keepCrash(runDir, files) {
    const cores = path.join(runDir, 'cores');
    const core = existsSync(cores) ? (await readdir(cores)).find((name) => name.startsWith('core')) : undefined;
    if (core === undefined && !existsSync(path.join(runDir, 'backtrace.txt'))) return;
    await settleWithin(waitFor('the stacks of the crash', files.exitStatus, { timeoutMs: BacktraceMs }), BacktraceMs);
    const name = path.basename(runDir);
    await mkdir(config.artifacts, { recursive: true });
    if (core !== undefined) await moveFile(path.join(cores, core), path.join(config.artifacts, `${name}.core`));
    const stacks = await files.backtrace();
    await writeFile(path.join(config.artifacts, `${name}.backtrace.txt`), stacks);
    console.error(`${stacks}\n(core and stacks kept in ${config.artifacts} as ${name}.*)`);
}

/**
 * A core is several GiB: moved where the folders share a file system, copied otherwise.
 * @param {string} from
 * @param {string} to
 */
async function moveFile(from, to) {
    try {
        await rename(from, to);
    } catch (error) {
        if (/** @type {NodeJS.ErrnoException} */ (error).code !== 'EXDEV') throw error;
        await copyFile(from, to);
        await rm(from);
    }
}

async function makeRunDir() {
    const runDir = await mkdtemp(path.join(os.tmpdir(), 'cv-e2e-run-'));
    await mkdir(path.join(runDir, 'runtime'), { mode: 0o700 });
    return runDir;
}

/**
 * The wrapper WebKitWebDriver starts as the browser. It stays the program's parent (no exec) so that it can record
 * the status; its own process id is written first, so the harness can find the program as its child. The program
 * runs in cores/, where the system's core pattern ("core") puts the core of a crash; the wrapper then writes every
 * thread's stack (gdb) to backtrace.txt before the status, and the harness keeps both (keepCrash).
 *
 * @param {string} runDir
 * @param {string} binary
 * @param {{keepCrashes?: boolean}} [options]
 */
async function writeExitStatusWrapper(runDir, binary, { keepCrashes = true } = {}) {
    const wrapper = path.join(runDir, 'program');
    const quote = (/** @type {string} */ text) => `'${text.replaceAll("'", `'\\''`)}'`;
    const run = quote(runDir);
    await writeFile(
        wrapper,
        `#!/usr/bin/env bash
echo $$ > ${run}/wrapper.pid
ulimit -c ${keepCrashes ? 'unlimited' : '0'} 2>/dev/null
mkdir -p ${run}/cores
(cd ${run}/cores && exec ${quote(binary)} "$@") >>${run}/stdout.log 2>>${run}/stderr.log
status=$?
# The signals whose default action dumps core: QUIT ILL TRAP ABRT BUS FPE SEGV SYS.
if ${keepCrashes} && ((status > 128)) && [[ " 3 4 5 6 7 8 11 31 " == *" $((status - 128)) "* ]]; then
    core=$(find ${run}/cores -maxdepth 1 -name 'core*' -type f | head -n 1)
    if [[ -n "$core" ]]; then
        gdb -batch -nx -ex 'info threads' -ex 'thread apply all bt' ${quote(binary)} "$core" \
            >${run}/backtrace.part 2>&1
    else
        echo "The program ended on signal $((status - 128)) and left no core (core pattern: $(cat /proc/sys/kernel/core_pattern))" \
            >${run}/backtrace.part
    fi
    mv ${run}/backtrace.part ${run}/backtrace.txt
fi
echo "$status" > ${run}/exit-status.part && mv ${run}/exit-status.part ${run}/exit-status
exit "$status"
`,
    );
    await chmod(wrapper, 0o755);
    return wrapper;
}

/** @param {string} runDir */
function programFiles(runDir) {
    const read = (/** @type {string} */ name) => readFile(path.join(runDir, name), 'utf8').catch(() => '');
    return {
        stdout: () => read('stdout.log'),
        stderr: () => read('stderr.log'),
        backtrace: async () => {
            const text = await read('backtrace.txt');
            return text && `the program crashed; every thread's stack:\n${text}`;
        },
        exitStatus: async () => {
            const text = await read('exit-status');
            return text ? Number(text) : undefined;
        },
        // The program is the wrapper's only child.
        pid: async () => {
            const wrapperPid = Number(await read('wrapper.pid'));
            return wrapperPid ? childrenOf(wrapperPid)[0]?.pid : undefined;
        },
    };
}
