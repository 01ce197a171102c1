// The program's window as the X server sees it, through xwininfo inside the program's session.

/** The program's window title. GTK gives its hidden client-leader window the same name. */
export const WindowTitle = 'Corvantile Downloader';

/**
 * Whether a window with the program's title is shown (mapped and viewable) on the session's display.
 * @param {import('./session.js').Session} session
 */
export async function isWindowShown(session) {
    const tree = await session.run('xwininfo', ['-root', '-tree']);
    const ids = [...tree.stdout.matchAll(/(0x[0-9a-f]+) "([^"]*)"/g)]
        .filter(([, , title]) => title === WindowTitle)
        .map(([, id]) => id);
    if (ids.length === 0) throw new Error(`no window "${WindowTitle}" on the display: ${tree.stderr}`);
    for (const id of ids) {
        const info = await session.run('xwininfo', ['-id', id]);
        if (/Map State: IsViewable/.test(info.stdout)) return true;
    }
    return false;
}
