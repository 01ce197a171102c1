// The program as the desktop sees it over its session bus, through gdbus run inside the program's session: method
// calls on the program's own connection, and the tray icon's StatusNotifierItem and dbusmenu menu.

import assert from 'node:assert/strict';

/** The program's well-known name on its session bus (its application id). */
export const BusName = 'com.corvantile.downloader';
/** Where GApplication exports the application's actions and its menu bar. */
export const AppPath = '/com/corvantile/downloader';

/** Where the indicator library exports the StatusNotifierItem of each tray icon. */
const TrayItemsPath = '/org/ayatana/NotificationItem';

/** The StatusNotifierItem of the tray icon with this id (the indicator library's path for it). */
export function trayItemPath(/** @type {string} */ trayId) {
    return `${TrayItemsPath}/${trayId.replaceAll('-', '_')}`;
}

/**
 * Calls a method of the program's connection with gdbus; the result carries gdbus's status and output.
 * @param {import('./session.js').Session} session
 * @param {string} objectPath
 * @param {string} method  interface.member
 * @param {string[]} [args]  GVariant texts
 */
export function busCall(session, objectPath, method, args = []) {
    return session.run('gdbus', [
        'call', '--session', '--dest', BusName, '--object-path', objectPath, '--method', method, '--', ...args,
    ]);
}

/**
 * Like busCall, but a failed call fails the test; resolves with gdbus's printed answer.
 * @param {import('./session.js').Session} session
 * @param {string} objectPath
 * @param {string} method
 * @param {string[]} [args]
 */
export async function busAnswer(session, objectPath, method, args = []) {
    const result = await busCall(session, objectPath, method, args);
    assert.equal(result.status, 0, `${method}: ${result.stderr}`);
    return result.stdout;
}

// A text in gdbus's output: in single quotes, or in double quotes when it holds a single quote.
const Text = `(?:'((?:[^'\\\\]|\\\\.)*)'|"((?:[^"\\\\]|\\\\.)*)")`;

/**
 * A text as the user reads it: gdbus's escapes undone (it writes characters it deems unprintable, such as the
 * directional isolates around names in menu texts, as \uXXXX), and the isolates, which show nothing, left out.
 * @param {string} quoted  the text of one match of Text, without its quotes
 */
function unescapeText(quoted) {
    return quoted
        .replace(/\\(?:u([0-9a-fA-F]{4})|U([0-9a-fA-F]{8})|(.))/g, (_, u4, u8, other) =>
            u4 || u8 ? String.fromCodePoint(parseInt(u4 ?? u8, 16)) : other,
        )
        .replace(/[\u2066-\u2069]/g, '');
}

/**
 * The text of the property `key` (`'key': <'text'>`) in a printed dictionary, or undefined.
 * @param {string} printed
 * @param {string} key
 */
function textOf(printed, key) {
    const match = printed.match(new RegExp(`'${key}': <${Text}>`));
    return match ? unescapeText(match[1] ?? match[2]) : undefined;
}

/**
 * Every label of the menu bar the program exports (org.gtk.Menus on AppPath/menus/menubar): submenus' titles and
 * their items', in the exporter's order.
 * @param {import('./session.js').Session} session
 */
export async function menuBarLabels(session) {
    // The exporter numbers a submenu's group when it sends the group that links to it, so one call that asks for
    // enough numbers in order gets the whole tree.
    const groups = Array.from({ length: 32 }, (_, group) => group).join(', ');
    const model = await busAnswer(session, `${AppPath}/menus/menubar`, 'org.gtk.Menus.Start', [`[uint32 ${groups}]`]);
    const labels = model.matchAll(new RegExp(`'label': <${Text}>`, 'g'));
    return [...labels].map((match) => unescapeText(match[1] ?? match[2]));
}

/**
 * The action (without its "app." prefix) of the menu bar's item labelled `label`, or undefined.
 * @param {import('./session.js').Session} session
 * @param {string} label
 */
export async function menuBarAction(session, label) {
    const groups = Array.from({ length: 32 }, (_, group) => group).join(', ');
    const model = await busAnswer(session, `${AppPath}/menus/menubar`, 'org.gtk.Menus.Start', [`[uint32 ${groups}]`]);
    for (const [item] of model.matchAll(/\{[^{}]*\}/g)) {
        const labels = [...item.matchAll(new RegExp(`'label': <${Text}>`, 'g'))].map((m) => unescapeText(m[1] ?? m[2]));
        const action = /'action': <'app\.([^']+)'>/.exec(item);
        if (labels.includes(label) && action) return action[1];
    }
    return undefined;
}

/**
 * The ids (as path elements) of the tray icons the program exports: the nodes below the indicator library's path.
 * @param {import('./session.js').Session} session
 */
export async function trayItemNodes(session) {
    const result = await session.run('gdbus', [
        'introspect', '--session', '--dest', BusName, '--object-path', TrayItemsPath,
    ]);
    assert.equal(result.status, 0, result.stderr);
    return [...result.stdout.matchAll(/^ {2}node (\S+) \{$/gm)].map(([, node]) => node);
}

/**
 * The top level of a tray icon's dbusmenu layout: each item's dbusmenu id and properties.
 * @param {import('./session.js').Session} session
 * @param {string} itemPath  trayItemPath(id)
 * @returns {Promise<{id: number, label?: string, type?: string, enabled: boolean, shortcut?: string}[]>}
 */
export async function trayLayout(session, itemPath) {
    const layout = await busAnswer(session, `${itemPath}/Menu`, 'com.canonical.dbusmenu.GetLayout', ['0', '1', '[]']);
    return [...layout.matchAll(/<\((\d+), \{([^}]*)\}/g)].map(([, id, properties]) => ({
        id: Number(id),
        label: textOf(properties, 'label'),
        type: properties.match(/'type': <'([^']*)'>/)?.[1],
        enabled: !/'enabled': <false>/.test(properties),
        shortcut: properties.match(/'shortcut': <(\[\[[^\]]*\]\])>/)?.[1],
    }));
}

/**
 * Clicks a tray menu item as the desktop's menu does (dbusmenu Event "clicked").
 * @param {import('./session.js').Session} session
 * @param {string} itemPath
 * @param {number} dbusmenuId  the item's id in trayLayout
 */
export async function clickTrayItem(session, itemPath, dbusmenuId) {
    await busAnswer(session, `${itemPath}/Menu`, 'com.canonical.dbusmenu.Event', [
        String(dbusmenuId), 'clicked', '<0>', '0',
    ]);
}
