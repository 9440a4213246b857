import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium, type BrowserContext, type Page } from 'playwright-core';

export const CHROMIUM = '/usr/bin/chromium';

// The machine's network is closed: Chromium must not try to reach anything by itself.
const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface Core {
  // The page address with its token, as the core printed it.
  url: string;
  origin: string;
  token: string;
  // A command call from outside the page, as another client of the same core would make it.
  invoke(cmd: string, args?: Record<string, unknown>): Promise<{ status: number; body: unknown }>;
  stop(): Promise<void>;
}

function quilloryBin(): string {
  return resolve(process.env.QUILLORY_BIN ?? '../build-test/quillory');
}

function exited(child: ChildProcess): Promise<void> {
  return new Promise((done) => {
    if (child.exitCode !== null || child.signalCode !== null) done();
    else child.once('exit', () => done());
  });
}

// A loopback update service. Its answer is `mode`: an offer of `version` (status 200),
// no update (204) or a failure (500). It records the paths it was asked for.
export interface UpdateService {
  base: string;
  mode: 'offer' | 'none' | 'broken';
  version: string;
  notes: string;
  paths: string[];
  close(): Promise<void>;
}

export async function startUpdateService(
  mode: UpdateService['mode'] = 'none',
): Promise<UpdateService> {
  const server = createServer((req, res) => {
    service.paths.push(req.url ?? '');
    if (service.mode === 'none') {
      res.writeHead(204).end();
    } else if (service.mode === 'broken') {
      res.writeHead(500, { 'Content-Type': 'text/plain' }).end('down for maintenance');
    } else {
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(
        JSON.stringify({
          version: service.version,
          notes: service.notes,
          pub_date: '2026-01-05T10:00:00Z',
          url: `${service.base}/download/quillory-${service.version}`,
          signature: 'not checked before a download',
        }),
      );
    }
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const service: UpdateService = {
    base: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    mode,
    version: '0.1.2',
    notes: '',
    paths: [],
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
  return service;
}

// Starts `quillory --serve` on its own data and home folders and reads its address line.
// Its update checks go to `updates`, else to a loopback service that has no update: a test
// never reaches the real update service.
export async function startCore(options: { updates?: string } = {}): Promise<Core> {
  const bin = quilloryBin();
  if (!existsSync(bin)) throw new Error(`${bin} does not exist (set QUILLORY_BIN)`);
  const own = options.updates ? null : await startUpdateService('none');
  const endpoints = { base: { updates: options.updates ?? own!.base } };
  const dir = mkdtempSync(join(tmpdir(), 'quillory-e2e-'));
  mkdirSync(join(dir, 'config'));
  mkdirSync(join(dir, 'home'));
  const child = spawn(bin, ['--serve'], {
    env: {
      ...process.env,
      XDG_CONFIG_HOME: join(dir, 'config'),
      HOME: join(dir, 'home'),
      QUILLORY_ENDPOINTS: JSON.stringify(endpoints),
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr!.on('data', (chunk) => (stderr += chunk));

  let address: string;
  try {
    address = await new Promise<string>((found, fail) => {
      const timer = setTimeout(() => fail(new Error(`no address from ${bin}: ${stderr}`)), 30_000);
      createInterface({ input: child.stdout! }).on('line', (line) => {
        if (/^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+$/.test(line.trim())) {
          clearTimeout(timer);
          found(line.trim());
        }
      });
      child.once('exit', (code) => {
        clearTimeout(timer);
        fail(new Error(`quillory --serve ended (${code}): ${stderr}`));
      });
    });
  } catch (e) {
    child.kill('SIGKILL');
    await own?.close();
    rmSync(dir, { recursive: true, force: true });
    throw e;
  }

  const url = new URL(address);
  const token = url.searchParams.get('token')!;
  return {
    url: address,
    origin: url.origin,
    token,
    async invoke(cmd, args = {}) {
      const res = await fetch(`${url.origin}/invoke/${encodeURIComponent(cmd)}`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify(args),
      });
      const text = await res.text();
      return { status: res.status, body: text === '' ? null : JSON.parse(text) };
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const killer = setTimeout(() => child.kill('SIGKILL'), 10_000);
        await exited(child);
        clearTimeout(killer);
      }
      await own?.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

export interface Browser {
  page: Page;
  context: BrowserContext;
  // Console errors and uncaught exceptions of the page (a refused script or style shows here).
  errors: string[];
  close(): Promise<void>;
}

// Debian's Chromium on a new, empty profile.
export async function openBrowser(): Promise<Browser> {
  if (!existsSync(CHROMIUM))
    throw new Error(`${CHROMIUM} is missing (scripts/install-deps installs it)`);
  const profile = mkdtempSync(join(tmpdir(), 'quillory-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1280, height: 820 },
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const errors: string[] = [];
  page.on('console', (msg) => {
    if (msg.type() !== 'error') return;
    // A command's failure is a 400 with its text, which the page handles; the browser still
    // logs the status.
    const commandFailure =
      msg.location().url.includes('/invoke/') && msg.text().includes('status of 400');
    if (!commandFailure) errors.push(msg.text());
  });
  page.on('pageerror', (err) => errors.push(String(err)));
  return {
    page,
    context,
    errors,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
