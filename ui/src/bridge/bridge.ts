import { detectTransport, type Deliver, type Transport } from './transport';

type Listener = (payload: unknown) => void;

export interface Channel {
  // The argument value that names this channel in a command call.
  arg: { __channel: string };
  close(): void;
}

function randomId(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// One per page: the chosen door, the page's own listener table and its open channels.
export class Bridge {
  readonly transport: Transport;
  private readonly listeners = new Map<number, { event: string; fn: Listener }>();
  private readonly channels = new Map<string, (message: unknown) => void>();
  private nextHandler = 1;

  constructor(make: (deliver: Deliver) => Transport) {
    this.transport = make((name, payload) => this.deliver(name, payload));
  }

  invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    return this.transport.invoke(cmd, args);
  }

  private deliver(name: string, payload: unknown): void {
    if (name === 'channel') {
      const m = payload as { id?: unknown; message?: unknown } | null;
      const fn = typeof m?.id === 'string' ? this.channels.get(m.id) : undefined;
      fn?.(m!.message);
      return;
    }
    for (const l of [...this.listeners.values()]) {
      if (l.event !== name) continue;
      try {
        l.fn(payload);
      } catch {
        // One failing listener must not keep the event from the others.
      }
    }
  }

  // The callback is live at once; the promise resolves when the door has registered it,
  // with the function that removes it (from the page's table first, then from the door).
  listen(event: string, fn: Listener): Promise<() => void> {
    const handlerId = this.nextHandler++;
    this.listeners.set(handlerId, { event, fn });
    return this.transport.subscribe(event, handlerId).then((eventId) => () => {
      if (!this.listeners.delete(handlerId)) return;
      this.transport.unsubscribe(event, eventId);
    });
  }

  // Messages arrive in the order the core sent them; they are ignored once closed.
  async channel(onMessage: (message: unknown) => void): Promise<Channel> {
    const id = randomId();
    this.channels.set(id, onMessage);
    await this.transport.ready();
    return { arg: { __channel: id }, close: () => void this.channels.delete(id) };
  }
}

let current: Bridge | null = null;

export function bridge(): Bridge {
  current ??= new Bridge(detectTransport);
  return current;
}

// Tests put a bridge over a fake door in place (null: choose again from the page).
export function setBridge(b: Bridge | null): void {
  current = b;
}
