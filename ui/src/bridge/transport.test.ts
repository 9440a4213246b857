import { afterEach, describe, expect, it, vi } from 'vitest';
import { Bridge } from './bridge';
import { detectTransport, serveTransport, windowTransport, type WebkitWindow } from './transport';

// The window door: a fake script-message handler that records what the page posts.
function fakeWindow() {
  const posted: { id: number; cmd: string; args: Record<string, unknown> }[] = [];
  const win: WebkitWindow = {
    webkit: { messageHandlers: { quillory: { postMessage: (m) => posted.push(m as never) } } },
  };
  const events: [string, unknown][] = [];
  const door = windowTransport(win, (name, payload) => events.push([name, payload]));
  return { win, door, posted, events, native: () => win.__quillory! };
}

describe('the window door', () => {
  it('posts each call with its own id and settles it from the native answer', async () => {
    const { door, posted, native } = fakeWindow();
    const first = door.invoke('list_sites', {});
    const second = door.invoke('get_brief', { id: 7 });
    expect(posted).toEqual([
      { id: 1, cmd: 'list_sites', args: {} },
      { id: 2, cmd: 'get_brief', args: { id: 7 } },
    ]);
    // Answers come in any order; a stray or repeated id is ignored.
    native().resolve(2, false, 'Brief not found');
    native().resolve(99, true, 'nobody asked');
    native().resolve(1, true, [{ id: 1, name: 'Tuinblog' }]);
    native().resolve(1, true, 'too late');
    await expect(second).rejects.toBe('Brief not found');
    await expect(first).resolves.toEqual([{ id: 1, name: 'Tuinblog' }]);
  });

  it('registers listeners with the event plug-in and hands events to the page', async () => {
    const { door, posted, native, events } = fakeWindow();
    const registered = door.subscribe('data-changed', 3);
    expect(posted[0]).toEqual({
      id: 1,
      cmd: 'plugin:event|listen',
      args: { event: 'data-changed', target: { kind: 'Any' }, handler: 3 },
    });
    native().resolve(1, true, 42);
    await expect(registered).resolves.toBe(42);

    door.unsubscribe('data-changed', 42);
    expect(posted[1]).toEqual({
      id: 2,
      cmd: 'plugin:event|unlisten',
      args: { event: 'data-changed', eventId: 42 },
    });

    native().event('data-changed', null);
    expect(events).toEqual([['data-changed', null]]);
  });

  it('still resolves a registration the shell refused', async () => {
    const { door, native } = fakeWindow();
    const registered = door.subscribe('data-changed', 1);
    native().resolve(1, false, 'Command plugin:event|listen not allowed by ACL');
    await expect(registered).resolves.toBeUndefined();
  });
});

// The serve-mode door: a fake fetch and a fake EventSource.
class FakeEventSource {
  static opened: FakeEventSource[] = [];
  listeners = new Map<string, ((ev: { data?: string }) => void)[]>();
  constructor(readonly url: string) {
    FakeEventSource.opened.push(this);
  }
  addEventListener(name: string, fn: (ev: { data?: string }) => void) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), fn]);
  }
  fire(name: string, data?: string) {
    for (const fn of this.listeners.get(name) ?? []) fn({ data });
  }
}

function fakeServe(answer: (url: string, init: RequestInit) => Response) {
  FakeEventSource.opened = [];
  const requests: { url: string; init: RequestInit }[] = [];
  const events: [string, unknown][] = [];
  const door = serveTransport(
    {
      token: 'c0ffee',
      fetch: (async (url: string, init: RequestInit) => {
        requests.push({ url, init });
        return answer(url, init);
      }) as typeof fetch,
      EventSource: FakeEventSource as unknown as new (url: string) => EventSource,
    },
    (name, payload) => events.push([name, payload]),
  );
  return { door, requests, events };
}

const json = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

describe('the serve-mode door', () => {
  it('posts to /invoke with the token and the JSON arguments', async () => {
    const { door, requests } = fakeServe(() => json(200, { rid: 1, version: '0.1.2' }));
    await expect(door.invoke('plugin:updater|check', {})).resolves.toEqual({
      rid: 1,
      version: '0.1.2',
    });
    await door.invoke('list_briefs', { status: null, siteId: 2, search: null });
    expect(requests[0].url).toBe('/invoke/plugin%3Aupdater%7Ccheck');
    expect(requests[0].init.method).toBe('POST');
    expect((requests[0].init.headers as Record<string, string>).Authorization).toBe(
      'Bearer c0ffee',
    );
    expect(requests[0].init.body).toBe('{}');
    expect(JSON.parse(requests[1].init.body as string)).toEqual({
      status: null,
      siteId: 2,
      search: null,
    });
  });

  it.each([
    ['a 400 rejects with the core error text', json(400, 'Site not found'), 'Site not found'],
    ['a 400 that is not JSON rejects with its body', new Response('oops', { status: 400 }), 'oops'],
    ['a wrong token', new Response('', { status: 401 }), 'Request failed with status 401'],
    ['a foreign page', new Response('', { status: 403 }), 'Request failed with status 403'],
  ])('%s', async (_name, response, failure) => {
    const { door } = fakeServe(() => response);
    await expect(door.invoke('delete_site', { id: 1 })).rejects.toBe(failure);
  });

  // The browser's own words for a call that got no answer differ by browser and language.
  it.each([
    ['no answer at all', new TypeError('Failed to fetch')],
    ['a body cut off', new TypeError('Load failed')],
  ])('%s rejects with the one text of an unreachable program', async (_name, thrown) => {
    const { door } = fakeServe(() => {
      throw thrown;
    });
    await expect(door.invoke('list_sites', {})).rejects.toBe('Quillory could not be reached');
  });

  it('answers null for an empty 200 body', async () => {
    const { door } = fakeServe(() => new Response('', { status: 200 }));
    await expect(door.invoke('delete_brief', { id: 1 })).resolves.toBeNull();
  });

  it('opens one event stream with the token and passes named events on', async () => {
    const { door, events } = fakeServe(() => json(200, null));
    const first = door.subscribe('data-changed', 1);
    const second = door.subscribe('data-changed', 2);
    expect(FakeEventSource.opened.map((s) => s.url)).toEqual(['/events?token=c0ffee']);
    const stream = FakeEventSource.opened[0];
    stream.fire('open');
    await Promise.all([first, second]);

    stream.fire('data-changed', 'null');
    stream.fire('channel', '{"id":"abc","message":{"event":"Finished"}}');
    stream.fire('something-else', '1');
    expect(events).toEqual([
      ['data-changed', null],
      ['channel', { id: 'abc', message: { event: 'Finished' } }],
    ]);
  });

  it('is ready for channel messages once the stream is open', async () => {
    const { door } = fakeServe(() => json(200, null));
    let ready = false;
    const wait = door.ready().then(() => (ready = true));
    await Promise.resolve();
    expect(ready).toBe(false);
    FakeEventSource.opened[0].fire('open');
    await wait;
    expect(ready).toBe(true);
  });
});

describe('choosing the door', () => {
  afterEach(() => {
    delete (window as WebkitWindow).webkit;
    window.history.replaceState(null, '', '/');
    vi.restoreAllMocks();
  });

  it('takes the window channel when the page has it', async () => {
    const posted: unknown[] = [];
    (window as WebkitWindow).webkit = {
      messageHandlers: { quillory: { postMessage: (m) => posted.push(m) } },
    };
    const door = detectTransport(() => {});
    void door.invoke('list_sites', {});
    expect(posted).toEqual([{ id: 1, cmd: 'list_sites', args: {} }]);
  });

  it('otherwise calls serve mode with the token of the page address', async () => {
    window.history.replaceState(null, '', '/?token=abc123');
    const fetchSpy = vi.spyOn(window, 'fetch').mockResolvedValue(json(200, []));
    const door = detectTransport(() => {});
    await door.invoke('list_sites', {});
    const init = fetchSpy.mock.calls[0][1] as RequestInit;
    expect((init.headers as Record<string, string>).Authorization).toBe('Bearer abc123');
  });
});

describe('the bridge', () => {
  it('routes channel messages by id and drops those of unknown or closed channels', async () => {
    let deliver!: (name: string, payload: unknown) => void;
    const b = new Bridge((d) => {
      deliver = d;
      return {
        invoke: async () => null,
        subscribe: async () => 1,
        unsubscribe() {},
        ready: async () => {},
      };
    });
    const got: unknown[] = [];
    const channel = await b.channel((m) => got.push(m));
    const id = channel.arg.__channel;
    deliver('channel', { id, message: { event: 'Started', data: { contentLength: 10 } } });
    deliver('channel', { id: 'someone-else', message: 'x' });
    deliver('channel', null);
    channel.close();
    deliver('channel', { id, message: 'after close' });
    expect(got).toEqual([{ event: 'Started', data: { contentLength: 10 } }]);
  });

  it('keeps delivering an event to the other listeners when one throws', async () => {
    let deliver!: (name: string, payload: unknown) => void;
    const b = new Bridge((d) => {
      deliver = d;
      return {
        invoke: async () => null,
        subscribe: async () => 1,
        unsubscribe() {},
        ready: async () => {},
      };
    });
    const heard: string[] = [];
    await b.listen('data-changed', () => {
      throw new Error('broken screen');
    });
    const off = await b.listen('data-changed', () => heard.push('second'));
    deliver('data-changed', null);
    off();
    deliver('data-changed', null);
    expect(heard).toEqual(['second']);
  });
});
