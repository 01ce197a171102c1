import type { CommandAnswer, CommandArgs, CommandName } from '@/lib/contract/commands';
import type { EventName, EventPayload } from '@/lib/contract/events';
import type { HostOperationAnswer, HostOperationArgs, HostOperationName } from '@/lib/host/host-operations';

export type Unlisten = () => void;

// The interface's one door to the program. Inside the desktop program every call reaches the back end;
// outside it (a plain browser) commands and operations fail at once and nothing is heard.
export interface Host {
  readonly inside: boolean;
  // Resolves with the decoded answer; rejects with an Error holding the back end's text, or a ContractError.
  invoke<C extends CommandName>(command: C, args: CommandArgs<C>): Promise<CommandAnswer<C>>;
  // Payloads that do not decode are logged and dropped. The returned function ends the subscription.
  listen<E extends EventName>(event: E, handler: (payload: EventPayload<E>) => void): Unlisten;
  // Tells the program that the listeners are registered: it delivers the events it held.
  ready(): void;
  operation<O extends HostOperationName>(name: O, args: HostOperationArgs<O>): Promise<HostOperationAnswer<O>>;
}
