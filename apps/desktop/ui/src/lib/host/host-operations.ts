import { z } from 'zod';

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
    args: z.strictObject({ title: z.string().optional(), default_path: z.string().optional(), directory: z.boolean(), multiple: z.boolean() }),
    answer: z.array(z.string()),
  },
  'path.home': { args: z.strictObject({}), answer: z.string() },
  'app.version': { args: z.strictObject({}), answer: z.string() },
  'dialog.save': { args: z.strictObject({ title: z.string().optional(), default_path: z.string().optional() }), answer: z.string().nullable() },
  'fs.read_text': { args: z.strictObject({ path: z.string() }), answer: z.string() },
  'fs.write_text': { args: z.strictObject({ path: z.string(), contents: z.string() }), answer: z.null() },
  'webview.toggle_devtools': { args: z.strictObject({}), answer: z.null() },
} as const;

export type HostOperations = typeof hostOperations;
export type HostOperationName = keyof HostOperations;
export type HostOperationArgs<O extends HostOperationName> = z.input<HostOperations[O]['args']>;
export type HostOperationAnswer<O extends HostOperationName> = z.output<HostOperations[O]['answer']>;
