// Keys as the X server delivers them: xdotool focuses the program's window and presses the keys through XTest, so
// they travel the way a user's do, through GTK (its accelerators included) before the page sees them. WebDriver's
// own key actions start inside WebKit and would pass GTK by.

import { WindowTitle } from './x11.js';

/**
 * Presses each chord in turn on the program's window, in xdotool's notation ("ctrl+shift+n", "Escape", "a").
 * @param {import('./session.js').Session} session
 * @param {...string} chords
 */
export async function pressKeys(session, ...chords) {
    const result = await session.run('xdotool', [
        'search', '--onlyvisible', '--name', `^${WindowTitle}$`,
        'windowfocus', '--sync',
        'key', '--clearmodifiers', ...chords,
    ]);
    if (result.status !== 0) {
        throw new Error(`xdotool could not press ${chords.join(' ')}: ${result.status} ${result.stderr}`);
    }
}
