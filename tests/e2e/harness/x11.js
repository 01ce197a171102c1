// The program's window as the X server sees it, through xwininfo inside the program's session.

/** The program's window title. */
export const WindowTitle = 'Corvantile Downloader';

/**
 * The map state of the program's window: "IsViewable", "IsUnMapped" or "IsUnviewable".
 * @param {import('./session.js').Session} session
 */
export async function mapState(session) {
    const info = await session.run('xwininfo', ['-name', WindowTitle]);
    const state = /Map State: (\w+)/.exec(info.stdout)?.[1];
    if (!state) throw new Error(`xwininfo found no window "${WindowTitle}": ${info.stderr}`);
    return state;
}
