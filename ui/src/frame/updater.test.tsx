import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UpdatesScreen } from '../screens/Updates/UpdatesScreen';
import { deferred, type Deferred } from '../testing/fakeDoor';
import type { Channel } from '../bridge';
import { ElsewhereNotice, forgetTold } from './elsewhere';
import { CHECK_EVERY_MS, FIRST_CHECK_MS, Updater, type UpdaterState } from './updater';

const OFFER = {
  rid: 7,
  currentVersion: '0.1.1',
  version: '0.1.2',
  date: '2026-01-05',
  body: 'Faster start.',
  rawJson: {},
};

// A pretend updater plug-in: checks answer from `checks`, the download waits for the test,
// and progress goes to the channel the updater opened.
function fakePlugin() {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const checks: (() => Promise<unknown>)[] = [];
  let download: Deferred<unknown> | null = null;
  let send: (m: unknown) => void = () => {};
  let restart: () => Promise<unknown> = () => Promise.resolve(null);
  const updater = new Updater({
    invoke: (cmd, args) => {
      calls.push({ cmd, args });
      if (cmd === 'plugin:updater|check')
        return (checks.shift() ?? (() => Promise.resolve(null)))();
      if (cmd === 'plugin:updater|download_and_install') {
        download = deferred();
        return download.promise;
      }
      if (cmd === 'plugin:process|restart') return restart();
      return Promise.reject(`Command ${cmd} not found`);
    },
    channel: async (fn): Promise<Channel> => {
      send = fn;
      return { arg: { __channel: 'ch-1' }, close: () => (send = () => {}) };
    },
    now: () => new Date('2026-01-05T12:00:00Z'),
  });
  return {
    updater,
    calls,
    offer: (answer: unknown) => checks.push(() => Promise.resolve(answer)),
    fail: (why: unknown) => checks.push(() => Promise.reject(why)),
    send: (m: unknown) => send(m),
    finishDownload: () => download!.resolve(null),
    failDownload: (why: unknown) => download!.reject(why),
    failRestart: (why: unknown) => (restart = () => Promise.reject(why)),
  };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('checking', () => {
  it('keeps the offer, its notes and the time of the check', async () => {
    const p = fakePlugin();
    p.offer(OFFER);
    const pending = p.updater.checkNow();
    expect(p.updater.state.status).toBe('checking');
    await pending;
    expect(p.updater.state).toMatchObject({
      status: 'idle',
      version: '0.1.2',
      notes: 'Faster start.',
      error: null,
      lastChecked: new Date('2026-01-05T12:00:00Z'),
    });
    expect(p.calls).toEqual([{ cmd: 'plugin:updater|check', args: {} }]);
  });

  it('a failed check keeps the earlier offer and stores the failure text', async () => {
    const p = fakePlugin();
    p.offer(OFFER);
    await p.updater.checkNow();
    p.fail({ message: 'update endpoint did not respond with a successful status code' });
    await p.updater.checkNow();
    expect(p.updater.state).toMatchObject({
      status: 'error',
      version: '0.1.2',
      notes: 'Faster start.',
      error: 'update endpoint did not respond with a successful status code',
      failed: 'check',
    });
    // The kept offer can still be installed.
    void p.updater.install();
    await flush();
    expect(p.calls.at(-1)).toEqual({
      cmd: 'plugin:updater|download_and_install',
      args: { onEvent: { __channel: 'ch-1' }, rid: 7 },
    });
  });

  it('no update any more clears the offer', async () => {
    const p = fakePlugin();
    p.offer(OFFER);
    await p.updater.checkNow();
    p.offer(null);
    await p.updater.checkNow();
    expect(p.updater.state).toMatchObject({ status: 'idle', version: null, notes: '' });
    await p.updater.install();
    expect(p.calls.filter((c) => c.cmd !== 'plugin:updater|check')).toEqual([]);
  });
});

describe('installing', () => {
  async function offered() {
    const p = fakePlugin();
    p.offer(OFFER);
    await p.updater.checkNow();
    const done = p.updater.install();
    await flush();
    return { p, done };
  }

  it('rounds progress, stops at 99 % and reaches 100 % only on Finished, then restarts', async () => {
    const { p, done } = await offered();
    expect(p.updater.state).toMatchObject({ status: 'downloading', progress: 0 });
    p.send({ event: 'Started', data: { contentLength: 1000 } });
    p.send({ event: 'Progress', data: { chunkLength: 424 } });
    expect(p.updater.state.progress).toBe(42);
    p.send({ event: 'Progress', data: { chunkLength: 571 } });
    expect(p.updater.state.progress).toBe(99); // 99.5 % rounds to 100, shown as 99
    p.send({ event: 'Progress', data: { chunkLength: 5 } });
    expect(p.updater.state.progress).toBe(99); // all 1,000 bytes
    p.send({ event: 'Finished' });
    expect(p.updater.state).toMatchObject({ status: 'installing', progress: 100 });
    p.finishDownload();
    await done;
    expect(p.calls.at(-1)).toEqual({ cmd: 'plugin:process|restart', args: {} });
  });

  it('stays at 0 % when the download gives no length', async () => {
    const { p, done } = await offered();
    p.send({ event: 'Started', data: {} });
    p.send({ event: 'Progress', data: { chunkLength: 5000 } });
    expect(p.updater.state.progress).toBe(0);
    p.send({ event: 'Finished' });
    expect(p.updater.state).toMatchObject({ status: 'installing', progress: 100 });
    p.finishDownload();
    await done;
  });

  it.each([
    [
      'a failed download',
      (p: ReturnType<typeof fakePlugin>) => p.failDownload('signature verification failed'),
    ],
    [
      'a failed restart',
      (p: ReturnType<typeof fakePlugin>) => {
        p.failRestart({ message: 'signature verification failed' });
        p.finishDownload();
      },
    ],
  ])('%s sets the error and keeps the offer', async (_name, breakIt) => {
    const { p, done } = await offered();
    breakIt(p);
    await done;
    expect(p.updater.state).toMatchObject({
      status: 'error',
      version: '0.1.2',
      error: 'signature verification failed',
      failed: 'install',
    });
  });
});

describe('timers', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('checks 4 seconds after the start and every 6 hours, not while a download runs', async () => {
    const p = fakePlugin();
    p.updater.start();
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_MS - 1);
    expect(p.calls).toHaveLength(0);
    p.offer(OFFER);
    await vi.advanceTimersByTimeAsync(1);
    expect(p.calls).toHaveLength(1);
    expect(p.updater.state.version).toBe('0.1.2');

    void p.updater.install();
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS);
    expect(p.calls.filter((c) => c.cmd === 'plugin:updater|check')).toHaveLength(1);
    expect(p.updater.state.status).toBe('downloading');

    p.failDownload('network down');
    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS);
    expect(p.calls.filter((c) => c.cmd === 'plugin:updater|check')).toHaveLength(2);

    p.updater.stop();
    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS * 2);
    expect(p.calls.filter((c) => c.cmd === 'plugin:updater|check')).toHaveLength(2);
  });
});

describe('the Updates panel', () => {
  afterEach(cleanup);

  const state = (over: Partial<UpdaterState>): UpdaterState => ({
    version: null,
    notes: '',
    status: 'idle',
    progress: 0,
    error: null,
    failed: null,
    lastChecked: null,
    checkNow: async () => {},
    install: async () => null,
    ...over,
  });
  const show = (u: UpdaterState) =>
    render(
      <UpdatesScreen go={() => {}} openArticle={() => {}} initialArticle={null} updaterState={u} />,
    );

  it.each([
    ['before any check', {}, 'Updates are checked automatically.'],
    ['while checking', { status: 'checking' as const }, 'Checking…'],
    ['after a check without an update', { lastChecked: new Date() }, 'Quillory is up to date.'],
    [
      'after a failed check',
      { lastChecked: new Date(), status: 'error' as const },
      'Updates are checked automatically.',
    ],
  ])('without an offer, %s', (_name, over, text) => {
    show(state(over));
    expect(screen.getByText(text)).toBeTruthy();
    const check = screen.getByText('Check for updates') as HTMLButtonElement;
    expect(check.disabled).toBe('status' in over && over.status === 'checking');
  });

  it.each([
    ['idle', { status: 'idle' as const }, 'Update and restart', false],
    ['downloading', { status: 'downloading' as const, progress: 42 }, 'Downloading 42%', true],
    ['installing', { status: 'installing' as const, progress: 100 }, 'Installing…', true],
    [
      'after a failed check',
      { status: 'error' as const, error: 'Server down', failed: 'check' as const },
      'Update and restart',
      false,
      'Could not check for updates right now.',
    ],
    [
      'after a refused package',
      { status: 'error' as const, error: 'Bad signature', failed: 'install' as const },
      'Update and restart',
      false,
      '✗ Bad signature',
    ],
  ])('with an offer, %s', (_name, over, label, disabled, failure?: string) => {
    show(
      state({ version: '0.1.2', notes: 'Line one\nLine two', lastChecked: new Date(), ...over }),
    );
    expect(screen.getByText('Version 0.1.2 is available.')).toBeTruthy();
    expect(screen.getByText(/Line one/).textContent).toBe('Line one\nLine two');
    expect((screen.getByText(label) as HTMLButtonElement).disabled).toBe(disabled);
    const lines = ['Could not check for updates right now.', '✗ Bad signature'];
    expect(lines.filter((line) => screen.queryByText(line) !== null)).toEqual(
      failure === undefined ? [] : [failure],
    );
  });

  it('tells an install that fails after the user left Updates, wherever the user is', async () => {
    const refused = deferred<string | null>();
    const { unmount } = show(state({ version: '0.1.2', install: () => refused.promise }));
    act(() => screen.getByText('Update and restart').click());
    unmount();
    render(<ElsewhereNotice />);
    await act(async () => refused.resolve('Bad signature'));
    expect(screen.getByRole('listitem').firstChild?.textContent).toBe(
      '✗ The update to version 0.1.2 was not installed: Bad signature',
    );
    forgetTold();
  });

  it('runs the actions', () => {
    const ran: string[] = [];
    show(
      state({
        version: '0.1.2',
        checkNow: async () => void ran.push('check'),
        install: async () => {
          ran.push('install');
          return null;
        },
      }),
    );
    act(() => screen.getByText('Update and restart').click());
    act(() => screen.getByText('Check for updates').click());
    expect(ran).toEqual(['install', 'check']);
  });
});
