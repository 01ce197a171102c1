// The interface's texts as a user reads them: a language's catalogue (apps/desktop/ui/src/i18n/locales), looked up
// by the dotted keys the interface uses, so a test finds menu items and labels by what they say.

import { readFileSync } from 'node:fs';
import path from 'node:path';

import { config } from './config.js';

/**
 * A lookup of the catalogue of `language`: the text of a key with its {{placeholders}} filled in from `values`, as
 * the interface shows it; an unknown key throws, naming it.
 * @param {string} language  "en", "fr", "ar"
 * @returns {(key: string, values?: Record<string, string>) => string}
 */
export function catalogue(language) {
    const file = path.join(config.sourceDir, 'apps/desktop/ui/src/i18n/locales', `${language}.json`);
    const texts = JSON.parse(readFileSync(file, 'utf8'));
    return (key, values = {}) => {
        const text = key.split('.').reduce((node, part) => node?.[part], texts);
        if (typeof text !== 'string') throw new Error(`no text "${key}" in ${file}`);
        return text.replace(/\{\{(\w+)\}\}/g, (/** @type {string} */ _, name) => values[name]);
    };
}
