import { useCallback, useEffect, useRef, useState } from 'react';
import { bridge } from './bridge';

export type Reload = () => void;

// A screen's data: loaded when the screen is shown, again on every "data-changed" and on
// `reload`. Failed loads are silent and keep what is shown. With `deps`, the loader also
// runs whenever one of them changes.
//
// Loads may answer out of order. The answer of a load is shown only when no later load has
// answered yet, so a slow answer to an old selection never replaces a newer one.
export function useLiveData<T>(
  loader: () => Promise<T>,
  initial: T,
  deps?: readonly unknown[],
): [T, Reload] {
  const [data, setData] = useState<T>(initial);
  const latest = useRef(loader);
  const shown = useRef(false);
  const started = useRef(0);
  const applied = useRef(0);

  useEffect(() => {
    latest.current = loader;
  });

  const reload = useCallback(() => {
    const load = ++started.current;
    let pending: Promise<T>;
    try {
      pending = Promise.resolve(latest.current());
    } catch {
      return;
    }
    pending.then(
      (value) => {
        if (!shown.current || load < applied.current) return;
        applied.current = load;
        setData(() => value);
      },
      () => {},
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

  return [data, reload];
}

// Data of one scope (a site, or null for all sites): shown only once it has been loaded for
// the scope now chosen, so a screen never shows another site's rows while it loads. Until
// `ready` (the site list has arrived) nothing is asked.
export function useScopedData<T, S>(
  loader: (scope: S) => Promise<T>,
  initial: T,
  scope: S,
  ready = true,
): [T, Reload] {
  const [loaded, reload] = useLiveData<{ scope: S; data: T } | null>(
    () => (ready ? loader(scope).then((data) => ({ scope, data })) : Promise.resolve(null)),
    null,
    [scope, ready],
  );
  return [loaded !== null && Object.is(loaded.scope, scope) ? loaded.data : initial, reload];
}
