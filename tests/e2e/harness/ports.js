// Loopback ports for one test: for a server that binds its port later (the program's browser-integration server,
// WebKitWebDriver), or for a port where nothing may listen.
//
// They come from outside the system's ephemeral range. A port handed out by bind(0) and released at once stays free
// only until the next bind(0) or outgoing connection takes it, and the tests running alongside make those all the
// time: a test server of another test could answer on the port a program was about to bind. Tests running at once
// keep apart through a reservation per port, an abstract Unix socket that the kernel drops when the test process
// ends, however it ends.

import { randomInt } from 'node:crypto';
import { readFileSync } from 'node:fs';
import net from 'node:net';

const LowestPort = 20000;
const Attempts = 200;

/** An unused TCP port on 127.0.0.1, reserved for this test process. */
export async function freePort() {
    const [ephemeralLow, ephemeralHigh] = readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8')
        .trim()
        .split(/\s+/)
        .map(Number);
    for (let attempt = 0; attempt < Attempts; attempt++) {
        const port = LowestPort + randomInt(65536 - LowestPort);
        if (port >= ephemeralLow && port <= ephemeralHigh) continue;
        if ((await reserve(port)) && (await canBind(port))) return port;
    }
    throw new Error(`No free port outside the ephemeral range after ${Attempts} tries`);
}

/**
 * Whether something accepts TCP connections on 127.0.0.1:`port`.
 * @param {number} port
 * @returns {Promise<boolean>}
 */
export function isListening(port) {
    return new Promise((resolve) => {
        const socket = net.connect({ host: '127.0.0.1', port });
        socket.once('connect', () => {
            socket.destroy();
            resolve(true);
        });
        socket.once('error', () => resolve(false));
    });
}

/**
 * Takes the port's reservation, held until this process ends; false when another test process holds it.
 * @param {number} port
 * @returns {Promise<boolean>}
 */
function reserve(port) {
    return listenOnce(`\0corvantile-e2e-port-${port}`, { keep: true });
}

/** @param {number} port */
function canBind(port) {
    return listenOnce({ host: '127.0.0.1', port }, { keep: false });
}

/**
 * @param {string | net.ListenOptions} address
 * @param {{keep: boolean}} options
 * @returns {Promise<boolean>}
 */
function listenOnce(address, { keep }) {
    return new Promise((resolve) => {
        const server = net.createServer();
        server.once('error', () => resolve(false));
        server.listen(address, () => {
            if (keep) {
                server.unref();
                resolve(true);
            } else {
                server.close(() => resolve(true));
            }
        });
    });
}
