// Keys as the X server delivers them: xdotool focuses the program's window, then presses the keys through XTest on
// whatever has the focus, so they travel the way a user's do, through GTK (its accelerators included) before the
// page sees them. WebDriver's own key actions start inside WebKit and would pass GTK by.
//
// The two steps are two calls on purpose. Chained after `search`, xdotool's `key` sends to the window it found with
// XSendEvent instead: synthetic events, and a BadWindow error when a key (Ctrl+Q) ends the program before its
// release is sent.

import { WindowTitle } from './x11.js';

/**
 * Presses each chord in turn on the program's window, in xdotool's notation ("ctrl+shift+n", "Escape", "a").
 * @param {import('./session.js').Session} session
 * @param {...string} chords
 */
export async function pressKeys(session, ...chords) {
    await xdotool(session, `focus the window to press ${chords.join(' ')}`,
        'search', '--onlyvisible', '--name', `^${WindowTitle}$`, 'windowfocus', '--sync');
    await xdotool(session, `press ${chords.join(' ')}`, 'key', '--clearmodifiers', ...chords);
}

/**
 * Runs one xdotool command in the session; `what` names it in the error.
 * @param {import('./session.js').Session} session
 * @param {string} what
 * @param {...string} args
 */
async function xdotool(session, what, ...args) {
    const result = await session.run('xdotool', args);
    if (result.status !== 0) {
        throw new Error(`xdotool could not ${what}: ${result.status} ${result.stderr}`);
    }
}
