// The program's window as the X server sees it, through xwininfo inside the program's session.

/** The program's window title. GTK gives its hidden client-leader window the same name. */
export const WindowTitle = 'Corvantile Downloader';

/** @typedef {{x: number, y: number, width: number, height: number}} Area */

/**
 * A number field of xwininfo's report ("Width:  1200").
 * @param {string} report
 * @param {string} name
 */
const fieldOf = (report, name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(report)?.[1]);

/**
 * xwininfo's report of the program's shown window, or undefined while none is shown.
 * @param {import('./session.js').Session} session
 */
async function shownWindowReport(session) {
    const tree = await session.run('xwininfo', ['-root', '-tree']);
    const ids = [...tree.stdout.matchAll(/(0x[0-9a-f]+) "([^"]*)"/g)]
        .filter(([, , title]) => title === WindowTitle)
        .map(([, id]) => id);
    if (ids.length === 0) throw new Error(`no window "${WindowTitle}" on the display: ${tree.stderr}`);
    for (const id of ids) {
        const info = (await session.run('xwininfo', ['-id', id])).stdout;
        if (/Map State: IsViewable/.test(info)) return info;
    }
    return undefined;
}

/**
 * The part of the screen the program's shown window covers, or undefined while none is shown.
 * @param {import('./session.js').Session} session
 * @returns {Promise<Area | undefined>}
 */
export async function shownWindowArea(session) {
    const info = await shownWindowReport(session);
    if (info === undefined) return undefined;
    const root = (await session.run('xwininfo', ['-root'])).stdout;
    const left = fieldOf(info, 'Absolute upper-left X');
    const top = fieldOf(info, 'Absolute upper-left Y');
    const x = Math.max(0, left);
    const y = Math.max(0, top);
    return {
        x,
        y,
        width: Math.min(left + fieldOf(info, 'Width'), fieldOf(root, 'Width')) - x,
        height: Math.min(top + fieldOf(info, 'Height'), fieldOf(root, 'Height')) - y,
    };
}

/**
 * Whether a window with the program's title is shown (mapped and viewable) on the session's display.
 * @param {import('./session.js').Session} session
 */
export async function isWindowShown(session) {
    return (await shownWindowReport(session)) !== undefined;
}
