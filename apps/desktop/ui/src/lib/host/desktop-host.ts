import { commands, wireArgs, type CommandAnswer } from '@/lib/contract/commands';
import { decode } from '@/lib/contract/decode';
import { events, type EventPayload } from '@/lib/contract/events';
import type { Host } from '@/lib/host/host-interface';
import { hostOperations, type HostOperationAnswer } from '@/lib/host/host-operations';
import type { InjectedHost } from '@/lib/host/injected-host';
import { errorText, log } from '@/lib/log';

// What the program rejects with is its text; a script Error carries it as its message.
function backendError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  return new Error(typeof reason === 'string' ? reason : JSON.stringify(reason));
}

async function call(object: InjectedHost, name: string, args: unknown): Promise<unknown> {
  try {
    return await object.invoke(name, args);
  } catch (reason) {
    throw backendError(reason);
  }
}

export function createDesktopHost(object: InjectedHost): Host {
  return {
    inside: true,
    async invoke(command, args) {
      const value = await call(object, command, wireArgs(command, args));
      return decode(commands[command].answer, value, `answer of ${command}`) as CommandAnswer<typeof command>;
    },
    listen(event, handler) {
      const schema = events[event];
      return object.listen(event, (payload) => {
        let decoded: EventPayload<typeof event>;
        try {
          decoded = decode(schema, payload, event) as EventPayload<typeof event>;
        } catch (error) {
          log.error(`[Host] Dropped the event ${event}: ${errorText(error)}`);
          return;
        }
        handler(decoded);
      });
    },
    ready() {
      object.ready();
    },
    async operation(name, args) {
      const value = await call(object, `host:${name}`, args);
      return decode(hostOperations[name].answer, value, `answer of host:${name}`) as HostOperationAnswer<typeof name>;
    },
  };
}
