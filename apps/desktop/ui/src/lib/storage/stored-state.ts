import { errorText, log } from '@/lib/log';

// A persisted store lives in local storage as the JSON text of {state, version: 0}.

const refusedKeys = new Set<string>();
let writesHeld = false;

// The stored state under `key`, or undefined when there is none or it cannot be read. An unreadable value is
// logged and kept under "<key>.unreadable" so that the next write does not lose it without a trace.
export function readStoredState(key: string): unknown {
  let text: string | null;
  try {
    text = window.localStorage.getItem(key);
  } catch (error) {
    log.error(`[Storage] Cannot read ${key}: ${errorText(error)}`);
    return undefined;
  }
  if (text === null) return undefined;
  let reason: string | undefined;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    reason = errorText(error);
  }
  if (reason === undefined) {
    const holder = parsed as { state?: unknown; version?: unknown } | null;
    if (typeof holder !== 'object' || holder === null || !('state' in holder)) reason = 'no state';
    else if (holder.version !== 0) reason = `version ${JSON.stringify(holder.version)}`;
    else return holder.state;
  }
  log.error(`[Storage] The stored ${key} is unreadable (${reason}); it is kept under ${key}.unreadable`);
  try {
    window.localStorage.setItem(`${key}.unreadable`, text);
  } catch {
    // Nothing more to do: the value stays where it was until the next write.
  }
  return undefined;
}

// Writes {state, version: 0}. A refusal (the storage quota, mostly) is logged once per key and answered false:
// what is not written comes again from the back end at the next start.
export function writeStoredState(key: string, state: unknown): boolean {
  if (writesHeld) return false;
  try {
    window.localStorage.setItem(key, JSON.stringify({ state, version: 0 }));
    refusedKeys.delete(key);
    return true;
  } catch (error) {
    if (!refusedKeys.has(key)) {
      refusedKeys.add(key);
      log.warn(`[Storage] ${key} was not written: ${errorText(error)}`);
    }
    return false;
  }
}

export function removeStoredState(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // A storage that cannot be reached holds nothing to remove.
  }
}

// From now on no store writes (for the rest of the page's life): a reset that is about to reload the page must
// find its removed keys still absent after the reload.
export function holdStoredWrites(): void {
  writesHeld = true;
}
