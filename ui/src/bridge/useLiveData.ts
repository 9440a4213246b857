import { useCallback, useEffect, useRef, useState } from 'react';
import { bridge } from './bridge';
import { errorText } from './errorText';

export type Reload = () => void;

// How long a load may take before the screen says so and offers to ask again. The answer is
// still taken when it comes.
export const LOAD_PATIENCE_MS = 15_000;

// Where a load for the current selection stands. `failure` is the failure's text while failed,
// or empty when the answer is late (`LOAD_PATIENCE_MS`).
export interface LoadStatus {
  status: 'loading' | 'failed' | 'ready';
  failure: string;
  retry: () => void;
  // How many loads have answered, with data or a failure: work that waits for the data to be
  // drawn anew waits for this to change, so a failed reload does not keep it waiting for good.
  answered: number;
}

const NO_DEPS: readonly unknown[] = [];

// The outcome of the loads of one selection (`scope`, the dependency list): answered (null)
// or failed (the failure's text).
interface Outcome {
  scope: readonly unknown[];
  failure: string | null;
}

// A screen's data: loaded when the screen is shown, again on every "data-changed" and on
// `reload`. With `deps`, the loader also runs whenever one of them changes.
//
// The status says whether the current selection has an answer yet: until one comes a failure
// of its latest load, or an answer later than `LOAD_PATIENCE_MS`, is reported so the screen
// can say so and offer `retry`. Once it has one, failed reloads keep what is shown.
//
// Loads may answer out of order. The answer of a load is shown only when no later load has
// answered yet, so a slow answer to an old selection never replaces a newer one.
export function useLiveData<T>(
  loader: () => Promise<T>,
  initial: T,
  deps?: readonly unknown[],
): [T, Reload, LoadStatus] {
  const [data, setData] = useState<T>(initial);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [answered, setAnswered] = useState(0);
  // The selection as last drawn: a new one is loading from the draw that shows it.
  const [asked, setAsked] = useState(deps ?? NO_DEPS);
  if (deps && (asked.length !== deps.length || asked.some((d, i) => !Object.is(d, deps[i]))))
    setAsked(deps);
  const latest = useRef({ loader, asked });
  const shown = useRef(false);
  const started = useRef(0);
  const applied = useRef(0);

  useEffect(() => {
    latest.current = { loader, asked };
  });

  const reload = useCallback(() => {
    const load = ++started.current;
    const scope = latest.current.asked;
    let pending: Promise<T>;
    try {
      pending = Promise.resolve(latest.current.loader());
    } catch (e) {
      pending = Promise.reject(e instanceof Error ? e : new Error(errorText(e)));
    }
    pending.then(
      (value) => {
        if (!shown.current) return;
        setAnswered((n) => n + 1);
        if (load >= applied.current) {
          applied.current = load;
          setData(() => value);
        }
        if (scope === latest.current.asked) setOutcome({ scope, failure: null });
      },
      (e: unknown) => {
        if (shown.current) setAnswered((n) => n + 1);
        if (!shown.current || load !== started.current || scope !== latest.current.asked) return;
        const failure = errorText(e) || '?';
        setOutcome((o) => (o?.scope === scope && o.failure === null ? o : { scope, failure }));
      },
    );
  }, []);

  useEffect(() => {
    shown.current = true;
    let left = false;
    let remove: (() => void) | null = null;
    void bridge()
      .listen('data-changed', () => {
        if (!left) reload();
      })
      .then((off) => {
        // Left before the registration completed: take it away now.
        if (left) off();
        else remove = off;
      });
    return () => {
      left = true;
      shown.current = false;
      remove?.();
    };
  }, [reload]);

  // The caller's dependency list decides when to load again; the hook cannot check it.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(reload, deps ? [reload, ...deps] : [reload]);

  const current = outcome?.scope === asked ? outcome : null;
  const late = useLate(current === null, [asked, attempt]);

  const retry = useCallback(() => {
    setOutcome(null);
    setAttempt((n) => n + 1);
    reload();
  }, [reload]);

  const status: LoadStatus = {
    status:
      current === null
        ? late
          ? 'failed'
          : 'loading'
        : current.failure === null
          ? 'ready'
          : 'failed',
    failure: current?.failure ?? '',
    retry,
    answered,
  };
  return [data, reload, status];
}

// Data of one scope (a site, or null for all sites): shown only once it has been loaded for
// the scope now chosen, so a screen never shows another site's rows while it loads. Until
// `ready` (the site list has arrived) nothing is asked, and the load counts as loading.
export function useScopedData<T, S>(
  loader: (scope: S) => Promise<T>,
  initial: T,
  scope: S,
  ready = true,
): [T, Reload, LoadStatus] {
  const [loaded, reload, status] = useLiveData<{ scope: S; data: T } | null>(
    () => (ready ? loader(scope).then((data) => ({ scope, data })) : Promise.resolve(null)),
    null,
    [scope, ready],
  );
  const shown = loaded !== null && Object.is(loaded.scope, scope);
  return [
    shown ? loaded.data : initial,
    reload,
    ready ? status : { ...status, status: 'loading', failure: '' },
  ];
}

// Whether a load still waiting (`waiting`) has waited longer than `LOAD_PATIENCE_MS` since
// it started or since one of `keys` (what it loads, its attempt) last changed.
export function useLate(waiting: boolean, keys: readonly unknown[]): boolean {
  const [lateFor, setLateFor] = useState<readonly unknown[] | null>(null);
  useEffect(() => {
    if (!waiting) return;
    const timer = window.setTimeout(() => setLateFor(keys), LOAD_PATIENCE_MS);
    return () => clearTimeout(timer);
    // The keys are compared one by one, as a dependency list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [waiting, ...keys]);
  return (
    waiting &&
    lateFor !== null &&
    lateFor.length === keys.length &&
    lateFor.every((k, i) => Object.is(k, keys[i]))
  );
}
