// A queue's finishing action. The back end writes a command action as {"runcommand": text}; the interface
// holds it as {"run_command": text} (in its stores and in local storage). These two functions are the only
// place where one form becomes the other.

export type PostActionWord = 'none' | 'shutdown' | 'sleep' | 'hibernate' | 'notify';
export type PostAction = PostActionWord | { run_command: string };
export type WirePostAction = PostActionWord | { runcommand: string };

export function postActionFromWire(value: WirePostAction): PostAction {
  return typeof value === 'string' ? value : { run_command: value.runcommand };
}

export function postActionToWire(value: PostAction): WirePostAction {
  return typeof value === 'string' ? value : { runcommand: value.run_command };
}
