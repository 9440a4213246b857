import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface NetworkRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  headers: IncomingMessage['headers'];
  body: string;
}

export interface NetworkStub {
  base: string;
  received: NetworkRequest[];
  close(): Promise<void>;
}

type Answer = (req: NetworkRequest, res: ServerResponse) => void;

async function startStub(answer: Answer): Promise<NetworkStub> {
  const received: NetworkRequest[] = [];
  const server = createServer((req, res) => {
    const parts: Buffer[] = [];
    req.on('data', (c: Buffer) => parts.push(c));
    req.on('end', () => {
      const url = new URL(req.url ?? '/', 'http://stub');
      const got = {
        method: req.method ?? 'GET',
        path: decodeURIComponent(url.pathname),
        query: url.searchParams,
        headers: req.headers,
        body: Buffer.concat(parts).toString('utf8'),
      };
      received.push(got);
      answer(got, res);
    });
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  return {
    base: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    received,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}

const json = (res: ServerResponse, status: number, value: unknown) =>
  res.writeHead(status, { 'Content-Type': 'application/json' }).end(JSON.stringify(value));

export const BRANDS = ['Acme', 'Bolt', 'Core'];
export const LAPTOPS = 60;
export const ean = (i: number) => `87100000000${String(i).padStart(2, '0')}`;
// The laptop without an EAN; it is told apart by its title.
export const LOOSE = 'Loose Laptop Sleeve';

// The n-th laptop as the catalogue lists it; the last one has no EAN.
function laptop(i: number) {
  const item: Record<string, unknown> = {
    title: i === LAPTOPS - 1 ? LOOSE : `${BRANDS[i % 3]} Laptop ${i}`,
    offers: [{ price: 500 + i }],
    rating: { average: 4.5, count: 12 },
    brand: BRANDS[i % 3],
    category: 'Laptops',
    url: `https://www.bol.test/p/${i}`,
  };
  if (i !== LAPTOPS - 1) item.ean = ean(i);
  return item;
}

// bol.com: the client-credentials token and the marketing catalogue search. The laptops
// answer every search, 20 to a page at most; "sleeve" finds only the first two and the loose one.
export function startBol(): Promise<NetworkStub> {
  return startStub((req, res) => {
    if (req.method === 'POST' && req.path === '/token')
      return json(res, 200, { access_token: 'bol-token', expires_in: 299, token_type: 'Bearer' });
    if (req.path === '/marketing/catalog/v1/products/search') {
      const all = Array.from({ length: LAPTOPS }, (_, i) => laptop(i));
      const found = /sleeve/i.test(req.query.get('search-term') ?? '')
        ? [all[0], all[1], all[LAPTOPS - 1]]
        : all;
      const size = Number(req.query.get('page-size') ?? 20);
      const page = Number(req.query.get('page') ?? 1);
      return json(res, 200, {
        totalResultSize: found.length,
        products: found.slice((page - 1) * size, page * size),
      });
    }
    json(res, 404, { title: 'Not Found' });
  });
}

// Awin's product-data service: one feed in the list, and that feed as CSV with the first
// three laptops, so a look-up of their EANs finds a link.
export function startAwin(): Promise<NetworkStub> {
  return startStub((req, res) => {
    if (/^\/datafeed\/list\/apikey\//.test(req.path))
      return json(res, 200, [{ feedId: '111', feedName: 'Laptop shop', productCount: 3 }]);
    if (/^\/datafeed\/111\/apikey\//.test(req.path)) {
      const rows = [0, 1, 2].map(
        (i) => `https://www.awin1.test/pclick.php?p=${i},Laptop ${i},${480 + i}.5,EUR,${ean(i)}`,
      );
      res
        .writeHead(200, { 'Content-Type': 'text/csv' })
        .end(`aw_deep_link,product_name,search_price,currency,ean\n${rows.join('\n')}\n`);
      return;
    }
    json(res, 404, { error: 'not found' });
  });
}

// bol.com for the price run: the token and the product by EAN, at the price given for it.
export function startBolPrices(prices: Record<string, number>): Promise<NetworkStub> {
  return startStub((req, res) => {
    if (req.method === 'POST' && req.path === '/token')
      return json(res, 200, { access_token: 'bol-token', expires_in: 299, token_type: 'Bearer' });
    const found = /^\/marketing\/catalog\/v1\/products\/(\d+)$/.exec(req.path);
    if (req.method === 'GET' && found && found[1] in prices)
      return json(res, 200, {
        ean: found[1],
        title: `Product ${found[1]}`,
        offers: [{ price: prices[found[1]] }],
        url: `https://www.bol.test/p/${found[1]}`,
      });
    json(res, 404, { title: 'Not Found' });
  });
}
