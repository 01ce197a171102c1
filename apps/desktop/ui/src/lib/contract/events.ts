import { z } from '@/lib/zod';
import { download, downloadStatus } from '@/lib/contract/records';

// Every event the page listens to, with its payload as the program delivers it.

const uuid = download.shape.id;
const core = <T extends string, P extends z.ZodType>(type: T, payload: P) =>
  z.strictObject({ type: z.literal(type), payload });

// What the browser extension hands over with one link (Part of the loopback server's dialog routes).
export const newDownloadRequest = z.strictObject({
  url: z.string(),
  referrer: z.string().nullish(),
  filename: z.string().nullish(),
  cookies: z.string().nullish(),
  media_protocol: z.enum(['direct', 'hls', 'dash']).nullish(),
  media_master_url: z.string().nullish(),
  media_page_title: z.string().nullish(),
  variant_index: z.number().int().nonnegative().nullish(),
});
export type NewDownloadRequest = z.infer<typeof newDownloadRequest>;

export const logLevel = z.enum(['error', 'warn', 'info', 'debug']);

export const events = {
  'download-progress': core(
    'DownloadProgress',
    z.strictObject({
      id: uuid,
      downloaded: z.number().int().nonnegative(),
      total: z.number().int().nonnegative().nullable(),
      speed: z.number().nonnegative(),
      eta: z.number().int().nonnegative().nullable(),
    }),
  ),
  'segment-progress': core(
    'SegmentProgress',
    z.strictObject({
      downloadId: uuid,
      segmentIndex: z.number().int().nonnegative(),
      downloaded: z.number().int().nonnegative(),
    }),
  ),
  'download-status': core(
    'DownloadStatusChanged',
    z.strictObject({ id: uuid, status: downloadStatus, error: z.string().nullable() }),
  ),
  'download-added': core('DownloadAdded', z.strictObject({ download })),
  'download-updated': core('DownloadUpdated', z.strictObject({ download })),
  'download-removed': core('DownloadRemoved', z.strictObject({ id: uuid })),
  'queue-started': core('QueueStarted', z.strictObject({ id: uuid })),
  'queue-completed': core('QueueCompleted', z.strictObject({ id: uuid })),
  'credential-required': core(
    'CredentialRequired',
    z.strictObject({
      downloadId: uuid,
      domain: z.string(),
      url: z.string(),
      statusCode: z.number().int(),
    }),
  ),
  'core-error': core('Error', z.strictObject({ message: z.string(), context: z.string() })),
  'backend-log': z.strictObject({
    level: logLevel,
    message: z.string(),
    target: z.string(),
    module: z.string().nullable(),
    file: z.string().nullable(),
    line: z.number().int().nullable(),
    fields: z.record(z.string(), z.unknown()),
  }),
  // A deep link's URL, null when the link carried none, or what the browser extension handed over.
  'show-new-download-dialog': z.union([z.string(), z.null(), newDownloadRequest]),
  'show-batch-download-dialog': z.array(z.string()),
  'set-download-url': z.string(),
  'window-close-requested': z.null(),
  // An item of the tray menu or the menu bar was chosen (the platform's own Quit arrives as "quit").
  'menu-action': z.strictObject({ id: z.string() }),
  // The tray icon was activated (a middle click where a click opens its menu).
  'tray-click': z.strictObject({ id: z.string() }),
  // The program dropped this many events the page did not take in time; it comes after the events it kept.
  'events-dropped': z.strictObject({ count: z.number().int().nonnegative() }),
} as const;

export type Events = typeof events;
export type EventName = keyof Events;
export type EventPayload<E extends EventName> = z.output<Events[E]>;
export const eventNames = Object.keys(events) as EventName[];
