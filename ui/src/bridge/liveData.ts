import { useCallback, useEffect, useRef, useState } from 'react';
import { bridge } from './bridge';

export type Reload = () => void;

// A screen's data: loaded when the screen is shown, again on every "data-changed" and on
// `reload`. Failed loads are silent and keep what is shown. Answers are applied in the
// order they arrive. With `deps`, the loader also runs whenever one of them changes.
export function liveData<T>(
  loader: () => Promise<T>,
  initial: T,
  deps?: readonly unknown[],
): [T, Reload] {
  const [data, setData] = useState<T>(initial);
  const latest = useRef(loader);
  latest.current = loader;
  const shown = useRef(false);

  const reload = useCallback(() => {
    let pending: Promise<T>;
    try {
      pending = Promise.resolve(latest.current());
    } catch {
      return;
    }
    pending.then(
      (value) => {
        if (shown.current) setData(() => value);
      },
      () => {},
    );
  }, []);

  useEffect(() => {
    shown.current = true;
    let left = false;
    let remove: (() => void) | null = null;
    bridge()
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

  useEffect(reload, deps ? [reload, ...deps] : [reload]);

  return [data, reload];
}
