// Files a run keeps for people to look at: screenshots and logs, in the folder CTest gives (CV_E2E_ARTIFACTS).

import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';

import { config } from './config.js';
import { shownWindowArea } from './x11.js';

/**
 * Saves what the X server shows of the program's window (the whole screen while it is hidden) as
 * `<artefacts>/<name>.png` and returns the file's path. The pixels come from the display, as the user sees them:
 * WebKit's own screenshot waits for the page's next drawing, which a page that draws without compositing and has
 * nothing to change never does.
 * @param {import('./session.js').Session} session
 * @param {string} name
 */
export async function saveScreenshot(session, name) {
    await mkdir(config.artifacts, { recursive: true });
    const file = path.join(config.artifacts, `${name}.png`);
    const area = await shownWindowArea(session);
    const display = session.env.DISPLAY;
    const input = area
        ? ['-video_size', `${area.width}x${area.height}`, '-i', `${display}+${area.x},${area.y}`]
        : ['-i', display];
    const grab = await session.run('ffmpeg', [
        ...['-loglevel', 'error', '-nostdin', '-y'],
        ...['-f', 'x11grab', '-draw_mouse', '0', ...input, '-frames:v', '1', file],
    ]);
    if (grab.status !== 0) throw new Error(`ffmpeg could not read the display for ${name}: ${grab.stderr}`);
    return file;
}

/**
 * Saves a text (a program's log) as `<artefacts>/<name>` and returns the file's path.
 * @param {string} name  the file's name, with its extension
 * @param {string} text
 */
export async function saveText(name, text) {
    await mkdir(config.artifacts, { recursive: true });
    const file = path.join(config.artifacts, name);
    await writeFile(file, text);
    return file;
}
