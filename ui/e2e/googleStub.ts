import { execFileSync } from 'node:child_process';
import { verify } from 'node:crypto';
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

// One page of the site as the stub reports it for every day asked: GA4 figures, and Search
// Console figures with the queries that found it.
export interface StubPage {
  path: string;
  pageviews: number;
  conversions: number;
  clicks: number;
  impressions: number;
  position: number;
  queries: string[];
}

export interface GoogleCall {
  method: string;
  path: string;
  authorization: string | undefined;
  body: unknown;
}

// Google's token endpoint, the Analytics Data API and the Search Console API on loopback, for
// the QUILLORY_ENDPOINTS keys `google_oauth`, `ga4` and `search_console`. Tokens are granted
// only for assertions signed with the key of `serviceAccount`.
export interface GoogleStub {
  base: string;
  calls: GoogleCall[];
  pages: StubPage[];
  domain: string;
  // Holds the sync's GA4 reports back until the returned function is called.
  hold(): () => void;
  of(prefix: string): GoogleCall[];
  close(): Promise<void>;
}

const TOKEN = 'ya29.e2e-token';

// Day-to-day swings that leave a week's total as it is, so the charts have a shape.
const SWING = [1, 1.2, 0.8, 1, 1.2, 0.8, 1];
const swung = (value: number, day: number) => Math.round(value * SWING[day % SWING.length]);

// A service-account key whose RSA key openssl makes now.
export function serviceAccount(email: string): { key: string; publicKey: string } {
  const privateKey = execFileSync(
    'openssl',
    ['genpkey', '-algorithm', 'RSA', '-pkeyopt', 'rsa_keygen_bits:2048'],
    { stdio: ['ignore', 'pipe', 'ignore'] },
  ).toString();
  const publicKey = execFileSync('openssl', ['pkey', '-pubout'], {
    input: privateKey,
    stdio: ['pipe', 'pipe', 'ignore'],
  }).toString();
  const key = JSON.stringify({
    type: 'service_account',
    project_id: 'quillory-e2e',
    client_email: email,
    private_key: privateKey,
  });
  return { key, publicKey };
}

function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((done) => {
    const parts: Buffer[] = [];
    req.on('data', (c: Buffer) => parts.push(c));
    req.on('end', () => done(Buffer.concat(parts).toString('utf8')));
  });
}

function json(res: ServerResponse, status: number, value: unknown): void {
  res.writeHead(status, { 'Content-Type': 'application/json' }).end(JSON.stringify(value));
}

function days(start: string, end: string): string[] {
  const out: string[] = [];
  for (let d = new Date(`${start}T00:00:00Z`); d <= new Date(`${end}T00:00:00Z`);) {
    out.push(d.toISOString().slice(0, 10));
    d = new Date(d.getTime() + 86_400_000);
  }
  return out;
}

function signedBy(assertion: string, publicKey: string): boolean {
  const [header, claims, signature] = assertion.split('.');
  if (!signature) return false;
  return verify(
    'RSA-SHA256',
    Buffer.from(`${header}.${claims}`),
    publicKey,
    Buffer.from(signature, 'base64url'),
  );
}

export async function startGoogleStub(publicKey: string): Promise<GoogleStub> {
  let held: Promise<void> = Promise.resolve();
  const server = createServer(async (req, res) => {
    const path = (req.url ?? '').split('?')[0];
    const text = await readBody(req);
    let body: unknown = text;
    try {
      body = text === '' ? null : JSON.parse(text);
    } catch {
      // form bodies stay text
    }
    stub.calls.push({
      method: req.method ?? '',
      path,
      authorization: req.headers.authorization,
      body,
    });
    if (path === '/token') {
      const assertion = new URLSearchParams(text).get('assertion') ?? '';
      if (!signedBy(assertion, publicKey)) {
        json(res, 400, { error: 'invalid_grant', error_description: 'Invalid JWT Signature.' });
        return;
      }
      json(res, 200, { access_token: TOKEN, token_type: 'Bearer', expires_in: 3599 });
      return;
    }
    if (req.headers.authorization !== `Bearer ${TOKEN}`) {
      json(res, 401, { error: { code: 401, message: 'Request had invalid credentials.' } });
      return;
    }
    const ask = (body ?? {}) as {
      dimensions?: unknown[];
      dateRanges?: { startDate: string; endDate: string }[];
      startDate?: string;
      endDate?: string;
    };
    if (/^\/v1beta\/properties\/[^/]+:runReport$/.test(path)) {
      if (!ask.dimensions) {
        json(res, 200, { rows: [{ metricValues: [{ value: '12' }] }], rowCount: 1 });
        return;
      }
      await held;
      const range = ask.dateRanges![0];
      const rows = days(range.startDate, range.endDate).flatMap((day, i) =>
        stub.pages.map((p) => ({
          dimensionValues: [{ value: day.replaceAll('-', '') }, { value: p.path }],
          metricValues: [
            swung(p.pageviews, i),
            Math.ceil(swung(p.pageviews, i) * 0.8),
            Math.ceil(swung(p.pageviews, i) * 0.7),
            62.5,
            0.42,
            p.conversions,
          ].map((v) => ({ value: String(v) })),
        })),
      );
      json(res, 200, { rows, rowCount: rows.length });
      return;
    }
    if (req.method === 'GET' && path === '/webmasters/v3/sites') {
      json(res, 200, {
        siteEntry: [
          { siteUrl: `sc-domain:${stub.domain}`, permissionLevel: 'siteOwner' },
          { siteUrl: `https://${stub.domain}/`, permissionLevel: 'siteRestrictedUser' },
        ],
      });
      return;
    }
    if (/^\/webmasters\/v3\/sites\/[^/]+\/searchAnalytics\/query$/.test(path)) {
      const second = ask.dimensions?.[1];
      const url = (p: StubPage) => `https://${stub.domain}${p.path}`;
      const dates = ask.startDate && ask.endDate ? days(ask.startDate, ask.endDate) : [];
      let rows: unknown[] = [];
      if (second === 'date')
        rows = dates.flatMap((day, i) =>
          stub.pages
            .filter((p) => p.impressions > 0)
            .map((p) => ({
              keys: [url(p), day],
              clicks: p.clicks,
              impressions: swung(p.impressions, i),
              ctr: p.clicks / swung(p.impressions, i),
              position: p.position,
            })),
        );
      else if (second === 'query')
        rows = stub.pages.flatMap((p) =>
          p.queries.map((q, i) => ({
            keys: [url(p), q],
            clicks: p.clicks * 7 - i,
            impressions: p.impressions * 7,
            ctr: 0.0512,
            position: p.position + i,
          })),
        );
      json(res, 200, { rows, responseAggregationType: 'byPage' });
      return;
    }
    json(res, 404, { error: { code: 404, message: `Not found: ${path}` } });
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const stub: GoogleStub = {
    base: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    calls: [],
    pages: [],
    domain: 'example.test',
    hold() {
      let release!: () => void;
      held = new Promise<void>((done) => (release = done));
      return () => {
        release();
        held = Promise.resolve();
      };
    },
    of: (prefix) => stub.calls.filter((c) => c.path.startsWith(prefix)),
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
  return stub;
}
