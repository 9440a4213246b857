import { useLayoutEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useLang, type Params } from '../i18n';
import { announce } from './live';

// A text kept as its key and values, so it is drawn in the language chosen when it is shown,
// not the one chosen when it was written.
export interface Told {
  key: string;
  params?: Params;
}

export function told(key: string, params?: Params): Told {
  return { key, params };
}

// A failure the user is told of: what was not done, and the core's error text.
interface Failure {
  id: number;
  what: Told;
  error: string;
}

let failures: Failure[] = [];
// The places that can show the list, the last opened on top: the frame, then each open window.
let hosts: number[] = [];
let counter = 0;
const listeners = new Set<() => void>();
const changed = () => listeners.forEach((l) => l());
const subscribe = (l: () => void) => {
  listeners.add(l);
  return () => listeners.delete(l);
};
const snapshot = () => failures;

// The outcome of an action the user has left (its choice or its screen): added to the list the
// frame shows wherever the user is now, and read out by the live region. None replaces another.
export function tellElsewhere(what: Told, error: string, t: (key: string, p?: Params) => string) {
  failures = [...failures, { id: ++counter, what, error }];
  changed();
  announce(`✗ ${t(what.key, what.params)}: ${t(error)}`);
}

// A later success of the same action on the same subject: its earlier failures are no longer
// the state of that subject, and go.
export function settleTold(what: Told): void {
  const same = (f: Failure) =>
    f.what.key === what.key && JSON.stringify(f.what.params) === JSON.stringify(what.params);
  if (!failures.some(same)) return;
  failures = failures.filter((f) => !same(f));
  changed();
}

// Forgets every told failure; for tests that start afresh.
export function forgetTold(): void {
  failures = [];
  changed();
}

// Where the list shows: the frame's place above the screen, and each open window, which
// draws it in a layer above itself, so a window never covers it nor traps the focus away from
// it. Only the topmost place draws it.
export function ElsewhereNotice({ inWindow = false }: { inWindow?: boolean }) {
  const { t } = useLang();
  const shown = useSyncExternalStore(subscribe, snapshot);
  const [id] = useState(() => ++counter);
  const hostsNow = useSyncExternalStore(subscribe, () => hosts);
  useLayoutEffect(() => {
    const me = id;
    hosts = [...hosts, me];
    changed();
    return () => {
      hosts = hosts.filter((h) => h !== me);
      changed();
    };
  }, [id]);
  const list = useRef<HTMLUListElement>(null);
  // Closed with the keyboard or pointer: the focus goes to the next failure's Close, else the
  // one before, else the heading of the area below (the window, or the main area's).
  const closing = useRef<{ at: number; below: HTMLElement | null } | null>(null);
  useLayoutEffect(() => {
    const done = closing.current;
    if (done === null) return;
    closing.current = null;
    const buttons = list.current?.querySelectorAll<HTMLButtonElement>('button') ?? [];
    const next = buttons[Math.min(done.at, buttons.length - 1)];
    if (next !== undefined) next.focus();
    else done.below?.focus({ preventScroll: true });
  });
  if (hostsNow[hostsNow.length - 1] !== id || shown.length === 0) return null;
  return (
    <ul
      ref={list}
      className={inWindow ? 'elsewhere-list elsewhere-over' : 'elsewhere-list'}
      aria-label={t('Failures')}
    >
      {shown.map((f, i) => (
        <li key={f.id} className="notice notice-error elsewhere-notice" data-elsewhere="">
          <span>{`✗ ${t(f.what.key, f.what.params)}: ${t(f.error)}`}</span>{' '}
          <button
            type="button"
            className="link-button"
            onClick={() => {
              closing.current = { at: i, below: headingBelow(list.current, inWindow) };
              failures = failures.filter((g) => g.id !== f.id);
              changed();
            }}
          >
            {t('Close')}
          </button>
        </li>
      ))}
    </ul>
  );
}

// The element the focus goes to when what held it is gone: the open window, or the main
// area's heading (the main area itself when it has none).
function headingBelow(from: Element | null, inWindow: boolean): HTMLElement | null {
  if (inWindow) return from?.closest<HTMLElement>('[role="dialog"], [role="alertdialog"]') ?? null;
  return mainHeading();
}

export function mainHeading(): HTMLElement | null {
  return (
    document.querySelector<HTMLElement>('#main h1[tabindex]') ?? document.getElementById('main')
  );
}
