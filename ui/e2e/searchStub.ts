import { createServer } from 'node:http';
import { gate, listen, readBody, type Received } from './modelStub';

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
  const held = gate();
  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://stub');
    const body = await readBody(req);
    stub.received.push({
      method: req.method ?? '',
      path: url.pathname,
      headers: req.headers,
      body,
    });
    await held.wait();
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
  const { base, close } = await listen(server);
  const stub: SearchStub = {
    base,
    received: [],
    suggest: () => [],
    search: () => ({ organic: [] }),
    hold: held.hold,
    of: (path) => stub.received.filter((r) => r.path === path),
    close,
  };
  return stub;
}
