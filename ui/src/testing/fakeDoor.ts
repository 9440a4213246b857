import { Bridge } from '../bridge/bridge';
import type { Deliver, Transport } from '../bridge/transport';

type Handler = (args: Record<string, unknown>) => unknown;

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// A door to a pretend core: commands answer through `handlers` (a thrown value or a
// rejected promise is a failure), and the test sends events with `emit`.
export class FakeDoor implements Transport {
  calls: { cmd: string; args: Record<string, unknown> }[] = [];
  handlers: Record<string, Handler> = {};
  subscriptions: { event: string; handlerId: number }[] = [];
  removed: { event: string; eventId: number | undefined }[] = [];
  // When set, registrations wait for it.
  registration: Deferred<void> | null = null;
  private deliver!: Deliver;
  private nextEventId = 100;

  attach = (deliver: Deliver): Transport => {
    this.deliver = deliver;
    return this;
  };

  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    const handler = this.handlers[cmd];
    if (!handler) return Promise.reject(`Command ${cmd} not found`);
    try {
      return Promise.resolve(handler(args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  async subscribe(event: string, handlerId: number): Promise<number | undefined> {
    this.subscriptions.push({ event, handlerId });
    if (this.registration) await this.registration.promise;
    return this.nextEventId++;
  }

  unsubscribe(event: string, eventId: number | undefined): void {
    this.removed.push({ event, eventId });
  }

  ready(): Promise<void> {
    return Promise.resolve();
  }

  emit(name: string, payload: unknown = null): void {
    this.deliver(name, payload);
  }

  callsOf(cmd: string) {
    return this.calls.filter((c) => c.cmd === cmd);
  }
}

export function fakeBridge(): { bridge: Bridge; door: FakeDoor } {
  const door = new FakeDoor();
  return { bridge: new Bridge(door.attach), door };
}
