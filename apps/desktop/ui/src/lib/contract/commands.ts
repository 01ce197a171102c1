import { z } from '@/lib/zod';
import { postActionToWire } from '@/lib/contract/post-action';
import {
  heldPostAction,
  backendSettings,
  batchDownloadRequest,
  download,
  downloadUpdates,
  probedInfo,
  probeResult,
  queue,
  queueOptions,
  queueSchedule,
  siteCredential,
} from '@/lib/contract/records';

// Every command of the back end: the arguments the interface sends and the answer it decodes.

const none = z.strictObject({});
const id = z.strictObject({ id: z.string() });
const path = z.strictObject({ path: z.string() });
const nothing = z.null();

// How the browser integration server's start went: serving on `port`, or not running because of `error`.
const browserServerStatus = z.strictObject({
  running: z.boolean(),
  port: z.number().int().min(0).max(65535).nullable(),
  error: z.string().nullable(),
});

// Queue options as the interface passes them: a command action in its own form, {"run_command": text}.
const heldQueueOptions = queueOptions.extend({ post_action: heldPostAction.nullish() });
type HeldQueueOptions = z.infer<typeof heldQueueOptions>;

function queueOptionsToWire(options: HeldQueueOptions): z.infer<typeof queueOptions> {
  const { post_action: action, ...rest } = options;
  return action === undefined || action === null
    ? { ...rest, post_action: action }
    : { ...rest, post_action: postActionToWire(action) };
}

// A login as the interface sends it: the back end fills the keys left out.
const credentialInput = siteCredential.partial({ protocol: true, enabled: true, last_used_at: true, notes: true });

export const commands = {
  add_download: {
    args: z.strictObject({
      url: z.string(),
      destination: z.string(),
      queue_id: z.string(),
      category_id: z.string().nullish(),
      probed_info: probedInfo.nullish(),
      start_later: z.boolean().nullish(),
      cookies: z.string().nullish(),
    }),
    answer: download,
  },
  add_downloads_batch: {
    args: z.strictObject({
      downloads: z.array(batchDownloadRequest),
      destination: z.string(),
      queue_id: z.string(),
      category_id: z.string().nullish(),
      start_immediately: z.boolean().nullish(),
    }),
    answer: z.array(download),
  },
  start_media_download: {
    args: z.strictObject({
      master_url: z.string(),
      protocol: z.string(),
      variant_index: z.number().int().nonnegative().nullish(),
      filename: z.string().nullish(),
      page_title: z.string().nullish(),
      cookies: z.string().nullish(),
      referrer: z.string().nullish(),
      start_later: z.boolean().nullish(),
    }),
    answer: download,
  },
  probe_links: { args: z.strictObject({ urls: z.array(z.string()) }), answer: z.array(probeResult) },
  get_downloads: { args: none, answer: z.array(download) },
  pause_download: { args: id, answer: nothing },
  resume_download: { args: id, answer: nothing },
  cancel_download: { args: id, answer: nothing },
  retry_download: { args: id, answer: nothing },
  update_download: { args: z.strictObject({ id: z.string(), updates: downloadUpdates }), answer: nothing },
  delete_download: { args: z.strictObject({ id: z.string(), delete_file: z.boolean() }), answer: nothing },
  clear_all_downloads: { args: none, answer: nothing },
  get_queues: { args: none, answer: z.array(queue) },
  create_queue: { args: z.strictObject({ name: z.string(), options: heldQueueOptions }), answer: queue },
  update_queue: { args: z.strictObject({ id: z.string(), options: heldQueueOptions }), answer: queue },
  delete_queue: { args: id, answer: nothing },
  start_queue: { args: id, answer: nothing },
  stop_queue: { args: id, answer: nothing },
  get_queue_schedules: { args: none, answer: z.array(queueSchedule) },
  get_settings: { args: none, answer: backendSettings },
  get_start_notice: { args: none, answer: z.strictObject({ damaged_database_kept_as: z.string() }).nullable() },
  update_settings: { args: z.strictObject({ settings: backendSettings }), answer: nothing },
  get_credentials: { args: none, answer: z.array(siteCredential) },
  add_credential: { args: z.strictObject({ credential: credentialInput }), answer: siteCredential },
  update_credential: { args: z.strictObject({ credential: credentialInput }), answer: siteCredential },
  delete_credential: { args: id, answer: nothing },
  export_data: { args: none, answer: z.string() },
  import_data: { args: z.strictObject({ data: z.string() }), answer: nothing },
  move_download_file: { args: z.strictObject({ id: z.string(), new_destination: z.string() }), answer: nothing },
  show_in_folder: { args: path, answer: nothing },
  open_folder: { args: path, answer: nothing },
  open_file: { args: path, answer: nothing },
  delete_file_only: { args: path, answer: nothing },
  file_exists: { args: path, answer: z.boolean() },
  execute_post_action: {
    args: z.strictObject({ action: z.string(), command: z.string().nullish() }),
    answer: nothing,
  },
  show_add_download_popup: { args: z.strictObject({ url: z.string().nullish() }), answer: nothing },
  get_browser_server_status: { args: none, answer: browserServerStatus },
  open_devtools: { args: none, answer: nothing },
} as const;

export type Commands = typeof commands;
export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = z.input<Commands[C]['args']>;
export type CommandAnswer<C extends CommandName> = z.output<Commands[C]['answer']>;
export const commandNames = Object.keys(commands) as CommandName[];

// The arguments of the commands whose wire form differs from the one the interface passes.
const argsToWire: { [C in CommandName]?: (args: CommandArgs<C>) => unknown } = {
  create_queue: (args) => ({ ...args, options: queueOptionsToWire(args.options) }),
  update_queue: (args) => ({ ...args, options: queueOptionsToWire(args.options) }),
};

export function wireArgs<C extends CommandName>(command: C, args: CommandArgs<C>): unknown {
  const convert = argsToWire[command] as ((args: CommandArgs<C>) => unknown) | undefined;
  return convert ? convert(args) : args;
}

// A failed command answers one JSON string: the back end's text.
export const commandFailure = z.string();
