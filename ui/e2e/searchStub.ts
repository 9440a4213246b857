import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { readBody, type Received } from './modelStub';

// The web-search API (Serper's POST /search) and the query-suggestion service (GET
// /complete/search, answered as its Firefox client: [query, [suggestions]]) on one loopback
// server; the core reaches it through the base keys `serper` and `suggest`. It records what
// it receives; a test sets the answers.
export interface SearchStub {
  base: string;
  received: Received[];
  suggest: (query: string, language: string) => string[];
  search: (body: Record<string, unknown>) => Record<string, unknown>;
  // Holds every answer back until the returned function is called.
  hold(): () => void;
  of(path: string): Received[];
  close(): Promise<void>;
}

export async function startSearchStub(): Promise<SearchStub> {
  let held: Promise<void> = Promise.resolve();
  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://stub');
    const body = await readBody(req);
    stub.received.push({
      method: req.method ?? '',
      path: url.pathname,
      headers: req.headers,
      body,
    });
    await held;
    let answer: unknown;
    if (req.method === 'GET' && url.pathname === '/complete/search') {
      const q = url.searchParams.get('q') ?? '';
      answer = [q, stub.suggest(q, url.searchParams.get('hl') ?? '')];
    } else if (req.method === 'POST' && url.pathname === '/search') {
      answer = stub.search((body ?? {}) as Record<string, unknown>);
    } else {
      res.writeHead(404, { 'Content-Type': 'application/json' }).end('{"message":"no route"}');
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(answer));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const stub: SearchStub = {
    base: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    received: [],
    suggest: () => [],
    search: () => ({ organic: [] }),
    hold() {
      let release!: () => void;
      held = new Promise<void>((done) => (release = done));
      return () => {
        release();
        held = Promise.resolve();
      };
    },
    of: (path) => stub.received.filter((r) => r.path === path),
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
  return stub;
}
