// A download's part files as the program leaves them on disk ({id}_segment_{index}.part), wherever its scratch
// folder is: beside the destination, or in the data folder's temp.

import { readdir, stat } from 'node:fs/promises';
import path from 'node:path';

/**
 * The sizes of the download's part files anywhere under `folder` (a home's root), by segment index.
 * @param {string} folder
 * @param {string} id
 * @returns {Promise<number[]>}
 */
export async function partSizesOf(folder, id) {
    const pattern = new RegExp(`^${id}_segment_(\\d+)\\.part$`);
    const entries = await readdir(folder, { recursive: true, withFileTypes: true });
    /** @type {number[]} */
    const sizes = [];
    for (const entry of entries) {
        const segment = entry.isFile() && pattern.exec(entry.name)?.[1];
        if (segment) sizes[Number(segment)] = (await stat(path.join(entry.path, entry.name))).size;
    }
    return sizes;
}

/** @param {number[]} sizes */
export const sum = (sizes) => sizes.reduce((total, size) => total + (size ?? 0), 0);
