import { spawn, type ChildProcess } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import {
  chromium,
  type Browser as Chromium,
  type BrowserContext,
  type Page,
} from 'playwright-core';
import { afterAll, onTestFinished } from 'vitest';
import { startModelStub, type ModelStub } from './modelStub';

// Debian's headless shell of Chromium: the same engine without the desktop browser around it,
// which costs a fifth less work per test.
export const CHROMIUM = '/usr/bin/chromium-headless-shell';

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
  // The program this core runs: its own copy when `ownCopy` was asked for.
  executable: string;
  // Its home folder (with a Downloads folder, as a desktop has) and its data folder.
  home: string;
  dataDir: string;
  // The next address line; a restart prints one with a new token.
  nextAddress(): Promise<string>;
  // A command call from outside the page, as another client of the same core would make it.
  invoke(cmd: string, args?: Record<string, unknown>): Promise<{ status: number; body: unknown }>;
  stop(): Promise<void>;
}

export function quilloryBin(): string {
  return resolve(process.env.QUILLORY_BIN ?? '../build-test/quillory');
}

// What a build configured with the update test key leaves beside the program: the key pair
// and `quillory-next`, the same program one patch version up. Null for other builds.
export function updateTestKit(): { key: string; next: string } | null {
  const dir = dirname(quilloryBin());
  const key = join(dir, 'update-test-key', 'minisign.key');
  const next = join(dir, 'quillory-next');
  return existsSync(key) && existsSync(next) ? { key, next } : null;
}

function exited(child: ChildProcess): Promise<void> {
  return new Promise((done) => {
    if (child.exitCode !== null || child.signalCode !== null) done();
    else child.once('exit', () => done());
  });
}

// A loopback update service. Its answer is `mode`: an offer of `version` (status 200),
// no update (204) or a failure (500). The offered package is `package`, served under
// /download/ in byte ranges as asked, with `signature` (Base64 of a minisign signature file).
// It records the paths it was asked for.
export interface UpdateService {
  base: string;
  mode: 'offer' | 'none' | 'broken';
  version: string;
  notes: string;
  package: Buffer;
  signature: string;
  paths: string[];
  close(): Promise<void>;
}

// Answers a "Range: bytes=first-last" request as a server with byte ranges does.
function sendRange(range: string | undefined, body: Buffer, res: ServerResponse): void {
  const m = /^bytes=(\d+)-(\d*)$/.exec(range ?? '');
  if (!m) {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(body);
    return;
  }
  const first = Number(m[1]);
  if (first >= body.length) {
    res.writeHead(416, { 'Content-Range': `bytes */${body.length}` }).end();
    return;
  }
  const last = Math.min(m[2] === '' ? body.length - 1 : Number(m[2]), body.length - 1);
  res
    .writeHead(206, {
      'Content-Type': 'application/octet-stream',
      'Content-Range': `bytes ${first}-${last}/${body.length}`,
    })
    .end(body.subarray(first, last + 1));
}

export async function startUpdateService(
  mode: UpdateService['mode'] = 'none',
): Promise<UpdateService> {
  const server = createServer((req, res) => {
    service.paths.push(req.url ?? '');
    if (req.url?.startsWith('/download/')) {
      sendRange(req.headers.range, service.package, res);
    } else if (service.mode === 'none') {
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
          signature: service.signature,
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
    package: Buffer.from('no package\n'),
    signature: 'not checked before a download',
    paths: [],
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
  return service;
}

// Starts `quillory --serve` on its own data and home folders and reads its address line.
// Its update checks go to `updates`, else to a loopback service that has no update: a test
// never reaches the real update service. With `ownCopy` it runs a copy of the program, which
// an installed update may replace. `base` points further services (such as `serper` and
// `suggest`) at stubs of the test; `endpoints` adds other QUILLORY_ENDPOINTS keys (the user's
// websites as TLS stubs through `connect_to` and `ca_file`).
export async function startCore(
  options: {
    updates?: string;
    ownCopy?: boolean;
    base?: Record<string, string>;
    endpoints?: Record<string, unknown>;
  } = {},
): Promise<Core> {
  let bin = quilloryBin();
  if (!existsSync(bin)) throw new Error(`${bin} does not exist (set QUILLORY_BIN)`);
  const own = options.updates ? null : await startUpdateService('none');
  // Every request's time-out is raised as in the core's own test programs: on a starved
  // machine a stub's TLS answer can take longer than a check's few seconds.
  const endpoints = {
    least_timeout_ms: 120_000,
    ...options.endpoints,
    base: { ...options.base, updates: options.updates ?? own!.base },
  };
  const dir = mkdtempSync(join(tmpdir(), 'quillory-e2e-'));
  mkdirSync(join(dir, 'config'));
  mkdirSync(join(dir, 'home', 'Downloads'), { recursive: true });
  if (options.ownCopy) {
    mkdirSync(join(dir, 'bin'));
    copyFileSync(bin, join(dir, 'bin', 'quillory'));
    bin = join(dir, 'bin', 'quillory');
  }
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

  // Address lines as they come, and whoever waits for the next one.
  const lines: string[] = [];
  const waiting: Array<(line: string) => void> = [];
  createInterface({ input: child.stdout! }).on('line', (raw) => {
    const line = raw.trim();
    if (!/^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+$/.test(line)) return;
    const next = waiting.shift();
    if (next) next(line);
    else lines.push(line);
  });
  const nextAddress = () =>
    new Promise<string>((found, fail) => {
      const queued = lines.shift();
      if (queued !== undefined) return found(queued);
      const give = (line: string) => {
        clearTimeout(timer);
        child.off('exit', onExit);
        found(line);
      };
      const giveUp = (why: string) => {
        clearTimeout(timer);
        child.off('exit', onExit);
        waiting.splice(waiting.indexOf(give), 1);
        fail(new Error(`${why}: ${stderr}`));
      };
      const onExit = (code: number | null) => giveUp(`quillory --serve ended (${code})`);
      const timer = setTimeout(() => giveUp(`no address from ${bin}`), 120_000);
      child.once('exit', onExit);
      waiting.push(give);
    });

  let address: string;
  try {
    address = await nextAddress();
  } catch (e) {
    child.kill('SIGKILL');
    await own?.close();
    rmSync(dir, { recursive: true, force: true });
    throw e;
  }

  const url = new URL(address);
  const token = url.searchParams.get('token')!;
  const core: Core = {
    url: address,
    origin: url.origin,
    token,
    executable: bin,
    home: join(dir, 'home'),
    dataDir: join(dir, 'config', 'nl.quillory.desktop'),
    async nextAddress() {
      // Later calls go to the restarted program.
      const next = new URL(await nextAddress());
      core.url = next.href;
      core.origin = next.origin;
      core.token = next.searchParams.get('token')!;
      return core.url;
    },
    async invoke(cmd, args = {}) {
      const res = await fetch(`${core.origin}/invoke/${encodeURIComponent(cmd)}`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${core.token}`, 'Content-Type': 'application/json' },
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
  return core;
}

export interface Browser {
  page: Page;
  context: BrowserContext;
  // Console errors and uncaught exceptions of the page (a refused script or style shows here).
  errors: string[];
  close(): Promise<void>;
}

// What the page logs as an error and what it throws (a refused script or style shows here).
function collectErrors(page: Page): string[] {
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
  return errors;
}

function chromiumMissing(): void {
  if (!existsSync(CHROMIUM))
    throw new Error(`${CHROMIUM} is missing (scripts/install-deps installs it)`);
}

const VIEWPORT = { width: 1280, height: 820 };
// How long a page action or wait may take on a machine several times slower than a
// developer's, busy with other work.
const PAGE_TIMEOUT = 60_000;

// Debian's Chromium on a new, empty profile.
export async function openBrowser(): Promise<Browser> {
  chromiumMissing();
  const profile = mkdtempSync(join(tmpdir(), 'quillory-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: VIEWPORT,
  });
  context.setDefaultTimeout(PAGE_TIMEOUT);
  const page = context.pages()[0] ?? (await context.newPage());
  const errors = collectErrors(page);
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

// One Chromium for a test file, started by the first `open` and ended after the file's last
// test. Each `open` in a test gives that test a context of its own (storage, page, errors),
// closed when the test ends: no test sees the page another one left.
export function chromiumForFile(): { open(): Promise<Browser> } {
  let running: Promise<Chromium> | null = null;
  afterAll(async () => {
    await (await running)?.close();
  });
  return {
    async open() {
      chromiumMissing();
      running ??= chromium.launch({
        executablePath: CHROMIUM,
        headless: true,
        args: CHROMIUM_FLAGS,
      });
      const context = await (await running).newContext({ viewport: VIEWPORT });
      context.setDefaultTimeout(PAGE_TIMEOUT);
      const page = await context.newPage();
      const browser: Browser = {
        page,
        context,
        errors: collectErrors(page),
        close: () => context.close(),
      };
      onTestFinished(() => browser.close());
      return browser;
    },
  };
}

// Ends `thing` when the running test ends, passed or failed.
export function forThisTest<T extends { stop(): Promise<void> }>(thing: T): T {
  onTestFinished(() => thing.stop());
  return thing;
}

// Outside a test there is no expect.poll: reads until `done` accepts the value, for at most
// `ms` (long enough for a machine several times slower than a developer's).
export async function waitUntil<T>(
  what: string,
  read: () => Promise<T>,
  done: (value: T) => boolean,
  ms = 120_000,
): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const value = await read();
    if (done(value)) return value;
    if (Date.now() > end) throw new Error(`${what}: still ${JSON.stringify(value)}`);
    await new Promise((next) => setTimeout(next, 50));
  }
}

export async function ok(core: Core, cmd: string, args: Record<string, unknown> = {}) {
  const { status, body } = await core.invoke(cmd, args);
  if (status !== 200) throw new Error(`${cmd}: ${status} ${JSON.stringify(body)}`);
  return body;
}

// A core whose text model is a loopback stub, with one site (`site`, else a site named Alpha)
// whose article pipeline only writes; `site: null` leaves the program without sites.
export interface Writer {
  core: Core;
  stub: ModelStub;
  siteId: number;
  stop(): Promise<void>;
}

export async function startWriter(
  options: {
    provider?: 'openai' | 'anthropic';
    // What the model answers to every prompt, as JSON.
    article?: unknown;
    settings?: Record<string, string>;
    site?: Record<string, unknown> | null;
    core?: Parameters<typeof startCore>[0];
  } = {},
): Promise<Writer> {
  const provider = options.provider ?? 'openai';
  const stub = await startModelStub();
  if (options.article !== undefined) stub.reply = () => JSON.stringify(options.article);
  let core: Core | undefined;
  try {
    core = await startCore(options.core);
    await ok(core, 'save_settings', {
      values: {
        text_provider: provider,
        [`${provider}_api_key`]: `key-${provider}-e2e-1`,
        [`${provider}_base_url`]: stub.base,
        review_mode: 'draft',
        ...options.settings,
      },
    });
    let siteId = 0;
    if (options.site !== null) {
      siteId = (await ok(core, 'save_site', {
        site: options.site ?? { name: 'Alpha', domain: 'alpha.test', language: 'en' },
      })) as number;
      await ok(core, 'save_pipeline', {
        kind: 'article',
        siteId,
        steps: [{ id: 'write', type: 'write', label: 'Write the article', enabled: true }],
      });
    }
    const started = core;
    return {
      core,
      stub,
      siteId,
      // The stub first: an answer a failed test still holds back ends with it.
      async stop() {
        await stub.close();
        await started.stop();
      },
    };
  } catch (e) {
    await core?.stop();
    await stub.close();
    throw e;
  }
}

export interface BriefRow {
  id: number;
  site_id: number;
  title: string;
  focus_keyword: string;
  status: string;
  error: string | null;
  scheduled_at: string | null;
  article_id: number | null;
}

export async function siteBriefs(core: Core, siteId: number): Promise<BriefRow[]> {
  return (await ok(core, 'list_briefs', { status: null, siteId, search: null })) as BriefRow[];
}

// Queues `lines` ("keyword | title" each) for the site and returns its briefs by title.
export async function addBriefs(
  core: Core,
  siteId: number,
  lines: string,
  options: { schedule?: boolean; contentIntent?: string } = {},
): Promise<Record<string, BriefRow>> {
  await ok(core, 'add_briefs', {
    siteId,
    lines,
    articleType: 'general',
    contentIntent: options.contentIntent ?? 'informational',
    schedule: options.schedule ?? false,
    templateId: null,
  });
  return Object.fromEntries((await siteBriefs(core, siteId)).map((b) => [b.title, b]));
}

const WRITING = ['pending', 'writing', 'quality_check'];

// Writes the brief through the model stub and waits until it waits for approval; returns it
// with its article.
export async function writeBrief(core: Core, brief: BriefRow): Promise<BriefRow> {
  await ok(core, 'generate_brief', { id: brief.id });
  const row = async () => (await siteBriefs(core, brief.site_id)).find((b) => b.id === brief.id)!;
  const done = await waitUntil(
    `writing brief ${brief.title}`,
    row,
    (b) =>
      // Generating may not have marked it yet on the first look.
      !WRITING.includes(b.status),
  ).catch(async (e: Error) => {
    throw new Error(`${e.message} (${JSON.stringify(await row())})`);
  });
  if (done.status !== 'pending_approval' || done.article_id === null)
    throw new Error(`brief ${brief.title} was not written: ${JSON.stringify(done)}`);
  return done;
}

// Counts the page's pending timers by their delay, so a test that drives the page clock can
// wait until the page has armed the timer it means to run: a poll arms its next look only
// once the last answer is in. Call after `page.clock.install()` and before the page loads.
export async function watchTimers(page: Page): Promise<(ms: number) => Promise<number>> {
  await page.addInitScript(() => {
    const armed = new Map<unknown, number>();
    const w = window as unknown as Record<string, unknown>;
    const wrap = (set: string, clear: string, once: boolean) => {
      const setter = w[set] as (fn: unknown, ms?: number, ...rest: unknown[]) => unknown;
      const clearer = w[clear] as (id: unknown) => void;
      w[set] = (fn: unknown, ms?: number, ...rest: unknown[]) => {
        const run =
          once && typeof fn === 'function'
            ? (...args: unknown[]) => {
                armed.delete(id);
                (fn as (...a: unknown[]) => void)(...args);
              }
            : fn;
        const id = setter(run, ms, ...rest);
        armed.set(id, ms ?? 0);
        return id;
      };
      w[clear] = (id: unknown) => {
        armed.delete(id);
        clearer(id);
      };
    };
    wrap('setTimeout', 'clearTimeout', true);
    wrap('setInterval', 'clearInterval', false);
    w.__armedTimers = (ms: number) => [...armed.values()].filter((d) => d === ms).length;
  });
  return (ms) =>
    page.evaluate(
      (d) => (window as unknown as { __armedTimers: (ms: number) => number }).__armedTimers(d),
      ms,
    );
}

// A core command answered by the test instead of the core: a failure ("database is locked"),
// or no answer at all. Once the test lets go the page's new calls go on to the routes set
// before and the core; a held call stays unanswered, as a hung one does, so nothing shown
// changes under the test's next click. (Unrouting would send the held calls on.)
export async function answered(page: Page, cmd: string, how: 'fails' | 'hangs') {
  let letGo = false;
  await page.route(`**/invoke/${cmd}`, (route) => {
    if (letGo) return route.fallback();
    if (how === 'fails')
      return route.fulfill({
        status: 400,
        contentType: 'application/json',
        body: JSON.stringify('database is locked'),
      });
  });
  return () => {
    letGo = true;
  };
}
