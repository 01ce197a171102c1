// The program's log records as text lines: its console formatter colours them even into a file.

const Colour = /\x1b\[[0-9;]*m/g;

/**
 * The lines of `text` without colour codes.
 * @param {string} text
 */
export function logLines(text) {
    return text.replace(Colour, '').split('\n');
}
