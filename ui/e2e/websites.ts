import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import {
  createServer as createHttpServer,
  type IncomingMessage,
  type ServerResponse,
} from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface Seen {
  method: string;
  host: string;
  path: string;
  headers: IncomingMessage['headers'];
  body: string;
}

export interface Answer {
  status: number;
  headers?: Record<string, string>;
  body?: string;
  // The request is read and its connection closed without an answer.
  hangUp?: boolean;
}

// A test CA and one server certificate for the given host names, made with the openssl
// command. `ca` is the file the core trusts through `ca_file`.
export interface Certificates {
  ca: string;
  cert: string;
  key: string;
  remove(): void;
}

export function makeCertificates(hosts: string[]): Certificates {
  const dir = mkdtempSync(join(tmpdir(), 'quillory-certs-'));
  const at = (name: string) => join(dir, name);
  const openssl = (...args: string[]) => execFileSync('openssl', args, { stdio: 'pipe' });
  openssl(
    'req',
    '-x509',
    '-newkey',
    'rsa:2048',
    '-nodes',
    '-days',
    '2',
    '-subj',
    '/CN=Quillory test CA',
    '-keyout',
    at('ca.key'),
    '-out',
    at('ca.pem'),
  );
  openssl(
    'req',
    '-newkey',
    'rsa:2048',
    '-nodes',
    '-subj',
    `/CN=${hosts[0]}`,
    '-keyout',
    at('site.key'),
    '-out',
    at('site.csr'),
  );
  writeFileSync(at('site.ext'), `subjectAltName=${hosts.map((h) => `DNS:${h}`).join(',')}\n`);
  openssl(
    'x509',
    '-req',
    '-in',
    at('site.csr'),
    '-CA',
    at('ca.pem'),
    '-CAkey',
    at('ca.key'),
    '-CAcreateserial',
    '-days',
    '2',
    '-extfile',
    at('site.ext'),
    '-out',
    at('site.pem'),
  );
  return {
    ca: at('ca.pem'),
    cert: at('site.pem'),
    key: at('site.key'),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((done) => {
    const parts: Buffer[] = [];
    req.on('data', (c: Buffer) => parts.push(c));
    req.on('end', () => done(Buffer.concat(parts).toString('utf8')));
  });
}

export interface Stub {
  base: string;
  port: number;
  seen: Seen[];
  // Answers a request; a test may replace it.
  answer: (req: Seen) => Answer;
  close(): Promise<void>;
}

// A server on 127.0.0.1 that records every request and answers through `answer`: over TLS
// with `certs` (the user's website, reached as https://{host} through `connect_to`), else
// over plain HTTP (a receiver on loopback).
export async function startStub(
  answer: (req: Seen) => Answer,
  certs?: Certificates,
): Promise<Stub> {
  const handle = async (req: IncomingMessage, res: ServerResponse) => {
    const seen: Seen = {
      method: req.method ?? '',
      host: String(req.headers.host ?? '').replace(/:\d+$/, ''),
      path: req.url ?? '',
      headers: req.headers,
      body: await readBody(req),
    };
    stub.seen.push(seen);
    const a = stub.answer(seen);
    if (a.hangUp) {
      req.socket.destroy();
      return;
    }
    res.writeHead(a.status, { 'Content-Type': 'text/html; charset=utf-8', ...a.headers });
    res.end(a.body ?? '');
  };
  const server = certs
    ? createHttpsServer(
        { cert: readFileSync(certs.cert), key: readFileSync(certs.key) },
        (req, res) => void handle(req, res),
      )
    : createHttpServer((req, res) => void handle(req, res));
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const port = (server.address() as AddressInfo).port;
  const stub: Stub = {
    base: `${certs ? 'https' : 'http'}://127.0.0.1:${port}`,
    port,
    seen: [],
    answer,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
  return stub;
}

// The `connect_to` entries that send every host to the stub.
export function connectTo(hosts: string[], stub: Stub): string[] {
  return hosts.map((h) => `${h}:443:127.0.0.1:${stub.port}`);
}
