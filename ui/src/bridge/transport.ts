// The two front doors of the core. The window posts over a script-message channel and
// gets answers and events evaluated back into the page; serve mode uses HTTP for calls
// and Server-Sent Events for events. Both hand every event to one `deliver` callback.

export type Deliver = (name: string, payload: unknown) => void;

export interface Transport {
  // Resolves with the command's result; rejects with the core's error text (a string)
  // or with an error object from the shell.
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  // Asks the core to send `event` to this page. Resolves with the registration id when
  // the door has one; never rejects.
  subscribe(event: string, handlerId: number): Promise<number | undefined>;
  unsubscribe(event: string, eventId: number | undefined): void;
  // Resolves once events (channel messages included) can reach the page.
  ready(): Promise<void>;
}

interface MessageHandler {
  postMessage(message: unknown): void;
}

export interface WebkitWindow {
  webkit?: { messageHandlers?: { quillory?: MessageHandler } };
  __quillory?: {
    resolve(id: number, ok: boolean, value: unknown): void;
    event(name: string, payload: unknown): void;
  };
}

export function windowTransport(win: WebkitWindow, deliver: Deliver): Transport {
  const handler = win.webkit?.messageHandlers?.quillory;
  if (!handler) throw new Error('The window channel is not available');
  let nextId = 1;
  const pending = new Map<number, { resolve(v: unknown): void; reject(e: unknown): void }>();
  win.__quillory = {
    resolve(id, ok, value) {
      const p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      if (ok) p.resolve(value);
      else p.reject(value);
    },
    event(name, payload) {
      deliver(name, payload);
    },
  };
  const invoke = (cmd: string, args: Record<string, unknown>) =>
    new Promise<unknown>((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        handler.postMessage({ id, cmd, args });
      } catch (e) {
        pending.delete(id);
        reject(e);
      }
    });
  return {
    invoke,
    subscribe: (event, handlerId) =>
      invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: handlerId }).then(
        (id) => (typeof id === 'number' ? id : undefined),
        () => undefined,
      ),
    unsubscribe(event, eventId) {
      if (eventId === undefined) return;
      invoke('plugin:event|unlisten', { event, eventId }).catch(() => {});
    },
    ready: () => Promise.resolve(),
  };
}

export interface ServeDeps {
  token: string;
  fetch: typeof fetch;
  EventSource: new (url: string) => EventSource;
  base?: string;
}

// The core answers 200 with the result or 400 with the error text as a JSON string;
// anything else (401 wrong token, 403 foreign page, a dead server) has no text of its own.
export function serveTransport(deps: ServeDeps, deliver: Deliver): Transport {
  const base = deps.base ?? '';
  let source: EventSource | null = null;
  let opened: Promise<void> | null = null;
  const heard = new Set<string>();

  const hear = (name: string) => {
    if (!source || heard.has(name)) return;
    heard.add(name);
    source.addEventListener(name, (ev) => {
      const data = (ev as MessageEvent<string | undefined>).data;
      let payload: unknown = null;
      try {
        payload = data === undefined || data === '' ? null : (JSON.parse(data) as unknown);
      } catch {
        payload = data;
      }
      deliver(name, payload);
    });
  };

  const open = (): Promise<void> => {
    if (opened) return opened;
    source = new deps.EventSource(`${base}/events?token=${encodeURIComponent(deps.token)}`);
    const s = source;
    // Channel messages must get through from the start: a download reports on them.
    hear('channel');
    opened = new Promise<void>((resolve) => {
      s.addEventListener('open', () => resolve(), { once: true });
      // A stream that cannot open yet still lets the caller go on; EventSource retries.
      s.addEventListener('error', () => resolve(), { once: true });
    });
    return opened;
  };

  return {
    async invoke(cmd, args) {
      let res: Response;
      let text: string;
      try {
        res = await deps.fetch(`${base}/invoke/${encodeURIComponent(cmd)}`, {
          method: 'POST',
          headers: {
            Authorization: `Bearer ${deps.token}`,
            'Content-Type': 'application/json',
          },
          body: JSON.stringify(args),
        });
        text = await res.text();
      } catch {
        // The browser's own words ("Failed to fetch", "Load failed") differ by browser and
        // speak no language of ours.
        throw NOT_REACHED;
      }
      if (res.status === 200) return text === '' ? null : (JSON.parse(text) as unknown);
      if (res.status === 400) {
        let failure: unknown;
        try {
          failure = JSON.parse(text);
        } catch {
          failure = text;
        }
        throw failure;
      }
      throw `Request failed with status ${res.status}`;
    },
    subscribe(event) {
      const wait = open();
      hear(event);
      return wait.then(() => undefined);
    },
    unsubscribe() {
      // The stream stays open for the page's other listeners and for channels.
    },
    ready: () => open(),
  };
}

// A call that got no answer at all: the program stopped, or the network refused.
export const NOT_REACHED = 'Quillory could not be reached';

export function tokenFromSearch(search: string): string {
  return new URLSearchParams(search).get('token') ?? '';
}

// The page loaded in the window has the script-message handler; any other page came
// through serve mode and carries its token in the address.
export function detectTransport(deliver: Deliver): Transport {
  const win = window as unknown as WebkitWindow;
  if (win.webkit?.messageHandlers?.quillory) return windowTransport(win, deliver);
  return serveTransport(
    {
      token: tokenFromSearch(window.location.search),
      fetch: window.fetch.bind(window),
      EventSource: window.EventSource,
    },
    deliver,
  );
}
