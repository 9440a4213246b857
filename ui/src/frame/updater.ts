import { useEffect, useState, useSyncExternalStore } from 'react';
import { bridge, errorText, type Channel } from '../bridge';

export type UpdateStatus = 'idle' | 'checking' | 'downloading' | 'installing' | 'error';

export interface UpdateSnapshot {
  version: string | null;
  notes: string;
  status: UpdateStatus;
  progress: number;
  error: string | null;
  // What `error` came from: a check, or the download and install of the offer.
  failed: 'check' | 'install' | null;
  lastChecked: Date | null;
}

export interface UpdaterState extends UpdateSnapshot {
  checkNow: () => Promise<void>;
  // Resolves with the failure's text, or null once the restart was asked for.
  install: () => Promise<string | null>;
}

// What the updater plug-in answers for an available update.
export interface UpdateInfo {
  rid: number;
  currentVersion?: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson?: unknown;
}

export interface UpdaterDeps {
  invoke: (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
  channel: (onMessage: (message: unknown) => void) => Promise<Channel>;
  now?: () => Date;
}

export const FIRST_CHECK_MS = 4_000;
export const CHECK_EVERY_MS = 21_600_000;

const START: UpdateSnapshot = {
  version: null,
  notes: '',
  status: 'idle',
  progress: 0,
  error: null,
  failed: null,
  lastChecked: null,
};

interface ProgressMessage {
  event?: string;
  data?: { contentLength?: number | null; chunkLength?: number | null };
}

// Checks for, downloads and installs updates; one for the whole run.
export class Updater {
  private snapshot: UpdateSnapshot = START;
  private handle: UpdateInfo | null = null;
  private readonly watchers = new Set<() => void>();
  private firstTimer: ReturnType<typeof setTimeout> | null = null;
  private everyTimer: ReturnType<typeof setInterval> | null = null;

  constructor(private readonly deps: UpdaterDeps) {}

  get state(): UpdateSnapshot {
    return this.snapshot;
  }

  subscribe = (fn: () => void): (() => void) => {
    this.watchers.add(fn);
    return () => void this.watchers.delete(fn);
  };

  private set(patch: Partial<UpdateSnapshot>): void {
    this.snapshot = { ...this.snapshot, ...patch };
    for (const fn of [...this.watchers]) fn();
  }

  private now(): Date {
    return this.deps.now ? this.deps.now() : new Date();
  }

  start(): void {
    this.stop();
    this.firstTimer = setTimeout(this.timed, FIRST_CHECK_MS);
    this.everyTimer = setInterval(this.timed, CHECK_EVERY_MS);
  }

  stop(): void {
    if (this.firstTimer !== null) clearTimeout(this.firstTimer);
    if (this.everyTimer !== null) clearInterval(this.everyTimer);
    this.firstTimer = this.everyTimer = null;
  }

  // A timed check would clobber the status of a download that is under way.
  private timed = (): void => {
    const busy = this.snapshot.status === 'downloading' || this.snapshot.status === 'installing';
    if (!busy) void this.checkNow();
  };

  checkNow = async (): Promise<void> => {
    this.set({ status: 'checking', error: null, failed: null });
    try {
      const result = await this.deps.invoke('plugin:updater|check', {});
      const info = result !== null && typeof result === 'object' ? (result as UpdateInfo) : null;
      this.handle = info;
      this.set({
        status: 'idle',
        version: info ? info.version : null,
        notes: info?.body ?? '',
        lastChecked: this.now(),
      });
    } catch (e) {
      // The earlier offer stays: a failed check says nothing about it.
      this.set({ status: 'error', error: errorText(e), failed: 'check', lastChecked: this.now() });
    }
  };

  install = async (): Promise<string | null> => {
    const handle = this.handle;
    if (!handle) return null;
    this.set({ status: 'downloading', progress: 0, error: null, failed: null });
    let total = 0;
    let received = 0;
    const onMessage = (raw: unknown) => {
      const m = (raw ?? {}) as ProgressMessage;
      if (m.event === 'Started') {
        total = m.data?.contentLength ?? 0;
      } else if (m.event === 'Progress') {
        received += m.data?.chunkLength ?? 0;
        // 100 % belongs to "Finished" alone.
        const progress = total > 0 ? Math.min(99, Math.round((received / total) * 100)) : 0;
        this.set({ progress });
      } else if (m.event === 'Finished') {
        this.set({ status: 'installing', progress: 100 });
      }
    };
    let channel: Channel | null = null;
    try {
      channel = await this.deps.channel(onMessage);
      await this.deps.invoke('plugin:updater|download_and_install', {
        onEvent: channel.arg,
        rid: handle.rid,
      });
      await this.deps.invoke('plugin:process|restart', {});
      return null;
    } catch (e) {
      const error = errorText(e);
      this.set({ status: 'error', error, failed: 'install' });
      return error;
    } finally {
      channel?.close();
    }
  };
}

// The frame's one updater: created when the frame is first drawn, timers stop with it.
export function useUpdaterState(deps?: UpdaterDeps): UpdaterState {
  const [updater] = useState(
    () =>
      new Updater(
        deps ?? {
          invoke: (cmd, args) => bridge().invoke(cmd, args),
          channel: (fn) => bridge().channel(fn),
        },
      ),
  );
  useEffect(() => {
    updater.start();
    return () => updater.stop();
  }, [updater]);
  const snapshot = useSyncExternalStore(updater.subscribe, () => updater.state);
  return { ...snapshot, checkNow: updater.checkNow, install: updater.install };
}
