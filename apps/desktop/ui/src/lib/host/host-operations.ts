import { z } from 'zod';

// The program's own operations the interface uses, by "<area>.<op>", with the form of their answers.
export const hostOperations = {
  'window.show': { args: z.strictObject({}), answer: z.null() },
  'window.hide': { args: z.strictObject({}), answer: z.null() },
  'window.unminimize': { args: z.strictObject({}), answer: z.null() },
  'window.setFocus': { args: z.strictObject({}), answer: z.null() },
  'window.setBadgeCount': { args: z.strictObject({ count: z.number().int().positive().nullable() }), answer: z.null() },
  'notification.isPermissionGranted': { args: z.strictObject({}), answer: z.boolean() },
  'notification.requestPermission': { args: z.strictObject({}), answer: z.enum(['granted', 'denied', 'default']) },
  'notification.notify': { args: z.strictObject({ title: z.string(), body: z.string() }), answer: z.null() },
  'path.homeDir': { args: z.strictObject({}), answer: z.string() },
  'app.getVersion': { args: z.strictObject({}), answer: z.string() },
} as const;

export type HostOperations = typeof hostOperations;
export type HostOperationName = keyof HostOperations;
export type HostOperationArgs<O extends HostOperationName> = z.input<HostOperations[O]['args']>;
export type HostOperationAnswer<O extends HostOperationName> = z.output<HostOperations[O]['answer']>;
