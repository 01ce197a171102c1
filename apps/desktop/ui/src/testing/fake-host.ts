// A stand-in for the object the desktop program injects into the page. It records every call, answers from a
// script (a value, a failure text, a delay), and plays events in batches as the program does, holding them until
// the page calls ready(). Vitest uses it directly; the test build ships it as fake-host.js, which Playwright adds
// before the page's own scripts run. It imports nothing so that it can stand alone as a classic script.

export interface FakeAnswer {
  value?: unknown;
  error?: string;
  delayMs?: number;
  // The answer waits for this as well: a test settles a call exactly when it chooses.
  until?: Promise<unknown>;
}

type Script = FakeAnswer | ((args: unknown) => FakeAnswer);

export interface FakeHostCall {
  command: string;
  args: unknown;
}

export interface FakeHostControl {
  readonly calls: FakeHostCall[];
  callsOf(command: string): unknown[];
  // Every later call of `command` gets this answer (a function sees the arguments).
  respond(command: string, script: Script): void;
  // The next call of `command` gets this answer, before any `respond` script.
  respondOnce(command: string, script: Script): void;
  // One delivered batch of events, in order.
  emitBatch(items: Array<[string, unknown]>): void;
  emit(event: string, payload: unknown): void;
  isReady(): boolean;
  listenerCount(event: string): number;
}

export interface FakeInjectedHost {
  invoke(command: string, args: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  ready(): void;
}

export const fakeDefaultQueue = {
  id: '00000000-0000-0000-0000-000000000000',
  name: 'Default',
  color: '#49ab84',
  icon: null,
  max_concurrent: 4,
  speed_limit: null,
  segment_count: null,
  schedule: null,
  post_action: 'none',
  created_at: '2024-05-01T09:30:00Z',
};

export const fakeSettings = {
  default_download_path: '/home/tester/Downloads/Corvantile Downloader',
  max_concurrent_downloads: 4,
  default_segments: 4,
  global_speed_limit: null,
  theme: 'system',
  dev_mode: false,
  minimize_to_tray: true,
  start_on_boot: false,
  browser_integration_port: 7899,
  remember_last_path: true,
  max_retries: 5,
  retry_delay_seconds: 30,
  proxy: { mode: '', http_proxy: null, https_proxy: null, no_proxy: null, username: null, password: null },
  temp_storage: { mode: 'auto', custom_path: null },
  language: '',
  font: null,
};

// Unless a test says otherwise, the fake back end keeps the queues the page has stored (in their wire form), so a
// page seeded with queues through local storage keeps them when it reconciles them at start-up.
function queuesTheBackEndKeeps(): unknown[] {
  try {
    const stored = JSON.parse(window.localStorage.getItem('corvantile-queues') ?? 'null') as {
      state?: { queues?: Array<[string, Record<string, unknown>]> };
    } | null;
    const queues = (stored?.state?.queues ?? []).map(([, queue]) => {
      const action = queue.post_action as { run_command?: string } | string | undefined;
      return typeof action === 'object' && action !== null && 'run_command' in action
        ? { ...queue, post_action: { runcommand: action.run_command } }
        : queue;
    });
    return queues.length > 0 ? queues : [fakeDefaultQueue];
  } catch {
    return [fakeDefaultQueue];
  }
}

function defaultAnswer(command: string): FakeAnswer {
  switch (command) {
    case 'get_downloads':
    case 'get_credentials':
    case 'get_queue_schedules':
      return { value: [] };
    case 'get_queues':
      return { value: queuesTheBackEndKeeps() };
    case 'get_settings':
      return { value: fakeSettings };
    case 'file_exists':
      return { value: false };
    case 'get_browser_server_status':
      return { value: { running: true, port: 7899, error: null } };
    case 'host:notification.permission':
      return { value: 'granted' };
    case 'host:path.home':
      return { value: '/home/tester' };
    case 'host:app.version':
      return { value: '1.0.0' };
    case 'host:tray.exists':
      return { value: false };
    default:
      return { value: null };
  }
}

export function createFakeHost(): { host: FakeInjectedHost; control: FakeHostControl } {
  const calls: FakeHostCall[] = [];
  const scripts = new Map<string, Script>();
  const once = new Map<string, Script[]>();
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const held: Array<[string, unknown]> = [];
  let ready = false;

  const deliver = (items: Array<[string, unknown]>) => {
    for (const [event, payload] of items) {
      for (const handler of [...(handlers.get(event) ?? [])]) handler(JSON.parse(JSON.stringify(payload)) as unknown);
    }
  };

  const host: FakeInjectedHost = {
    invoke(command, args) {
      calls.push({ command, args: args === undefined ? undefined : (JSON.parse(JSON.stringify(args)) as unknown) });
      const queued = once.get(command);
      const script = queued?.shift() ?? scripts.get(command) ?? defaultAnswer(command);
      const answer = typeof script === 'function' ? script(args) : script;
      const settle = (resolve: (value: unknown) => void, reject: (reason: unknown) => void) => {
        if (answer.error !== undefined) reject(answer.error);
        else resolve(answer.value === undefined ? null : JSON.parse(JSON.stringify(answer.value)));
      };
      return new Promise((resolve, reject) => {
        const answerNow = () => {
          if (answer.delayMs) setTimeout(() => settle(resolve, reject), answer.delayMs);
          else settle(resolve, reject);
        };
        if (answer.until) void answer.until.then(answerNow);
        else answerNow();
      });
    },
    listen(event, handler) {
      let set = handlers.get(event);
      if (!set) handlers.set(event, (set = new Set()));
      set.add(handler);
      return () => {
        handlers.get(event)?.delete(handler);
      };
    },
    ready() {
      if (ready) return;
      ready = true;
      deliver(held.splice(0));
    },
  };

  const control: FakeHostControl = {
    calls,
    callsOf: (command) => calls.filter((call) => call.command === command).map((call) => call.args),
    respond: (command, script) => {
      scripts.set(command, script);
    },
    respondOnce: (command, script) => {
      const list = once.get(command) ?? [];
      list.push(script);
      once.set(command, list);
    },
    emitBatch: (items) => {
      if (ready) deliver(items);
      else held.push(...items);
    },
    emit: (event, payload) => control.emitBatch([[event, payload]]),
    isReady: () => ready,
    listenerCount: (event) => handlers.get(event)?.size ?? 0,
  };
  return { host, control };
}

export function installFakeHost(target: Window): FakeHostControl {
  const { host, control } = createFakeHost();
  Object.assign(target, { __CORVANTILE_HOST__: Object.freeze(host), __CORVANTILE_FAKE__: control });
  return control;
}
