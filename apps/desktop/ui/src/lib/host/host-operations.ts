import { z } from '@/lib/zod';

// A menu of the tray icon or the menu bar. Items the platform has no place for are left out by the program.
export const standardMenuRoles = [
  'undo',
  'redo',
  'cut',
  'copy',
  'paste',
  'select_all',
  'close_window',
  'minimize',
  'maximize',
  'fullscreen',
  'services',
  'hide',
  'hide_others',
  'show_all',
  'quit',
] as const;
export type MenuEntry =
  | { kind: 'item'; id: string; text: string; accelerator?: string; enabled: boolean }
  | { kind: 'separator' }
  | { kind: 'standard'; role: (typeof standardMenuRoles)[number] }
  | { kind: 'submenu'; text: string; items: MenuEntry[] };
// The direction a native menu reads in: the interface language's.
const menuDirection = z.enum(['ltr', 'rtl']);
const menuEntry: z.ZodType<MenuEntry> = z.lazy(() =>
  z.discriminatedUnion('kind', [
    z.strictObject({
      kind: z.literal('item'),
      id: z.string(),
      text: z.string(),
      accelerator: z.string().optional(),
      enabled: z.boolean(),
    }),
    z.strictObject({ kind: z.literal('separator') }),
    z.strictObject({ kind: z.literal('standard'), role: z.enum(standardMenuRoles) }),
    z.strictObject({ kind: z.literal('submenu'), text: z.string(), items: z.array(menuEntry) }),
  ]),
);

// A newer release the program found; `handle` names it in the later steps.
const foundUpdate = z.strictObject({
  version: z.string(),
  current_version: z.string(),
  released_at: z.string(),
  notes: z.string(),
  handle: z.string(),
});
const updateHandle = z.strictObject({ handle: z.string() });

// The program's own operations the interface uses, by "<area>.<op>", with the form of their answers.
export const hostOperations = {
  'window.show': { args: z.strictObject({}), answer: z.null() },
  'window.hide': { args: z.strictObject({}), answer: z.null() },
  'window.unminimize': { args: z.strictObject({}), answer: z.null() },
  'window.set_focus': { args: z.strictObject({}), answer: z.null() },
  'window.set_badge': { args: z.strictObject({ count: z.number().int().nonnegative().nullable() }), answer: z.null() },
  'notification.permission': { args: z.strictObject({}), answer: z.enum(['granted', 'denied', 'default']) },
  'notification.send': { args: z.strictObject({ title: z.string(), body: z.string().optional() }), answer: z.null() },
  'dialog.open': {
    args: z.strictObject({
      title: z.string().optional(),
      default_path: z.string().optional(),
      directory: z.boolean(),
      multiple: z.boolean(),
    }),
    answer: z.array(z.string()),
  },
  'path.home': { args: z.strictObject({}), answer: z.string() },
  'app.version': { args: z.strictObject({}), answer: z.string() },
  'dialog.save': {
    args: z.strictObject({ title: z.string().optional(), default_path: z.string().optional() }),
    answer: z.string().nullable(),
  },
  'fs.read_text': { args: z.strictObject({ path: z.string() }), answer: z.string() },
  'fs.write_text': { args: z.strictObject({ path: z.string(), contents: z.string() }), answer: z.null() },
  'webview.toggle_devtools': { args: z.strictObject({}), answer: z.null() },
  'opener.open': { args: z.strictObject({ target: z.string() }), answer: z.null() },
  'clipboard.write_text': { args: z.strictObject({ text: z.string() }), answer: z.null() },
  'window.intercept_close': { args: z.strictObject({}), answer: z.null() },
  'process.exit': { args: z.strictObject({ code: z.number().int().min(0).max(255) }), answer: z.null() },
  'process.restart': { args: z.strictObject({}), answer: z.null() },
  // Whether this process already shows a tray icon with that id (a reloaded page adopts it).
  'tray.exists': { args: z.strictObject({ id: z.string() }), answer: z.boolean() },
  // `icon_png` is the Base64 of a PNG image.
  'tray.create': {
    args: z.strictObject({
      id: z.string(),
      icon_png: z.string(),
      tooltip: z.string(),
      menu: z.array(menuEntry),
      direction: menuDirection.optional(),
    }),
    answer: z.null(),
  },
  'tray.set_menu': {
    args: z.strictObject({ id: z.string(), menu: z.array(menuEntry), direction: menuDirection.optional() }),
    answer: z.null(),
  },
  'menu.set_app_menu': {
    args: z.strictObject({ submenus: z.array(z.strictObject({ text: z.string(), items: z.array(menuEntry) })) }),
    answer: z.null(),
  },
  'updater.check': { args: z.strictObject({}), answer: foundUpdate.nullable() },
  'updater.download': { args: updateHandle, answer: z.null() },
  'updater.install': { args: updateHandle, answer: z.null() },
  'updater.download_and_install': { args: updateHandle, answer: z.null() },
} as const;

export type HostOperations = typeof hostOperations;
export type HostOperationName = keyof HostOperations;
export type HostOperationArgs<O extends HostOperationName> = z.input<HostOperations[O]['args']>;
export type HostOperationAnswer<O extends HostOperationName> = z.output<HostOperations[O]['answer']>;
