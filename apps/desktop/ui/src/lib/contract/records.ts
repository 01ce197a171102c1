import { z } from '@/lib/zod';
import { postActionFromWire, type PostAction } from '@/lib/contract/post-action';

// The back end's records in their JSON forms. Every key is written; absent values are null.
// Objects are strict: a key the interface does not know means the two sides have drifted apart.

const uuid = z
  .string()
  .regex(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/, 'expected a lower-case UUID');
const dateTime = z.string().regex(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?Z$/, 'expected an RFC 3339 UTC time');
const byteCount = z.number().int().nonnegative();
// The last byte of a segment of unknown size is 2^64 - 1, which a script number holds only approximately.
const bytePosition = z.number().nonnegative().refine(Number.isInteger, 'expected a whole number');

export const downloadStatus = z.enum([
  'pending',
  'downloading',
  'paused',
  'completed',
  'failed',
  'queued',
  'cancelled',
  'deleted',
]);
export type DownloadStatus = z.infer<typeof downloadStatus>;

export const segment = z.strictObject({
  index: z.number().int().nonnegative(),
  start: bytePosition,
  end: bytePosition,
  downloaded: byteCount,
  complete: z.boolean(),
});
export type Segment = z.infer<typeof segment>;

export const download = z.strictObject({
  id: uuid,
  url: z.string(),
  final_url: z.string().nullable(),
  filename: z.string(),
  destination: z.string(),
  size: byteCount.nullable(),
  downloaded: byteCount,
  status: downloadStatus,
  segments: z.array(segment),
  queue_id: uuid,
  category_id: z.string().nullable(),
  color: z.string().nullable(),
  error: z.string().nullable(),
  speed_limit: byteCount.nullable(),
  created_at: dateTime,
  completed_at: dateTime.nullable(),
  retry_count: z.number().int().nonnegative(),
  cookies: z.string().nullable(),
});
export type Download = z.infer<typeof download>;

export const schedule = z.strictObject({
  enabled: z.boolean(),
  start_time: z.string().nullable(),
  stop_time: z.string().nullable(),
  days: z.array(z.string()),
});
export type Schedule = z.infer<typeof schedule>;

const postActionWord = z.enum(['none', 'shutdown', 'sleep', 'hibernate', 'notify']);
export const wirePostAction = z.union([postActionWord, z.strictObject({ runcommand: z.string() })]);
export const heldPostAction: z.ZodType<PostAction, PostAction> = z.union([
  postActionWord,
  z.strictObject({ run_command: z.string() }),
]);

export const queue = z
  .strictObject({
    id: uuid,
    name: z.string(),
    color: z.string(),
    icon: z.string().nullable(),
    max_concurrent: z.number().int().nonnegative(),
    speed_limit: byteCount.nullable(),
    segment_count: z.number().int().nonnegative().nullable(),
    schedule: schedule.nullable(),
    post_action: wirePostAction,
    created_at: dateTime,
  })
  .transform((value) => ({ ...value, post_action: postActionFromWire(value.post_action) }));
export type Queue = z.output<typeof queue>;

export const queueSchedule = z.strictObject({
  queueId: uuid,
  secondsUntilStart: z.number().int().nonnegative().nullable(),
});
export type QueueSchedule = z.infer<typeof queueSchedule>;

export const proxySettings = z.strictObject({
  mode: z.string(),
  http_proxy: z.string().nullable(),
  https_proxy: z.string().nullable(),
  no_proxy: z.string().nullable(),
  username: z.string().nullable(),
  password: z.string().nullable(),
});
export type ProxySettings = z.infer<typeof proxySettings>;

export const tempStorageSettings = z.strictObject({
  mode: z.enum(['auto', 'appdata', 'destination', 'custom']),
  custom_path: z.string().nullable(),
});
export type TempStorageSettings = z.infer<typeof tempStorageSettings>;

export const theme = z.enum(['light', 'dark', 'system']);
export type Theme = z.infer<typeof theme>;

// The sixteen keys the back end keeps, in its order.
export const backendSettings = z.strictObject({
  default_download_path: z.string(),
  max_concurrent_downloads: z.number().int().nonnegative(),
  default_segments: z.number().int().nonnegative(),
  global_speed_limit: byteCount.nullable(),
  theme,
  dev_mode: z.boolean(),
  minimize_to_tray: z.boolean(),
  start_on_boot: z.boolean(),
  browser_integration_port: z.number().int().min(0).max(65535),
  remember_last_path: z.boolean(),
  max_retries: z.number().int().nonnegative(),
  retry_delay_seconds: z.number().int().nonnegative(),
  proxy: proxySettings,
  temp_storage: tempStorageSettings,
  language: z.string(),
  font: z.string().nullable(),
});
export type BackendSettings = z.infer<typeof backendSettings>;
export const backendSettingsKeys = backendSettings.keyof().options;

export const siteCredential = z.strictObject({
  id: uuid,
  domain: z.string(),
  protocol: z.string(),
  username: z.string(),
  password: z.string(),
  enabled: z.boolean(),
  created_at: dateTime,
  last_used_at: dateTime.nullable(),
  notes: z.string().nullable(),
});
export type SiteCredential = z.infer<typeof siteCredential>;

export const probeResult = z.strictObject({
  url: z.string(),
  final_url: z.string().nullable(),
  filename: z.string(),
  size: byteCount.nullable(),
  content_type: z.string().nullable(),
  resumable: z.boolean(),
  error: z.string().nullable(),
  requires_auth: z.boolean(),
});
export type ProbeResult = z.infer<typeof probeResult>;

export const probedInfo = z.strictObject({
  final_url: z.string().nullish(),
  size: byteCount.nullish(),
  filename: z.string().nullish(),
});
export type ProbedInfo = z.infer<typeof probedInfo>;

export const batchDownloadRequest = z.strictObject({
  url: z.string(),
  probed_info: probedInfo.nullish(),
});
export type BatchDownloadRequest = z.infer<typeof batchDownloadRequest>;

export const downloadUpdates = z.strictObject({
  speed_limit: byteCount.nullish(),
  destination: z.string().optional(),
  category_id: z.string().nullish(),
  queue_id: uuid.optional(),
});
export type DownloadUpdates = z.infer<typeof downloadUpdates>;

export const queueOptions = z.strictObject({
  name: z.string().nullish(),
  color: z.string().nullish(),
  icon: z.string().nullish(),
  max_concurrent: z.number().int().nonnegative().nullish(),
  speed_limit: byteCount.nullish(),
  segment_count: z.number().int().nonnegative().nullish(),
  schedule: schedule.nullish(),
  post_action: wirePostAction.nullish(),
});
export type QueueOptions = z.infer<typeof queueOptions>;
