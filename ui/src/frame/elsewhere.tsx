import { useLayoutEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useLang, type T } from '../i18n';
import { announce } from './live';

// What a told line is about: the record's id (or the one thing a singleton action stores). Two
// failures of one action on one record are one line, whatever the record was called at the time.
export type RecordId = string | number;

// A text kept as its key and values, so it is drawn in the language chosen when it is shown,
// not the one chosen when it was written. A value may itself be such a text ("All sites").
export interface Words {
  key: string;
  params?: ToldParams;
}
export type ToldParams = Record<string, string | number | Words>;

// What an action did not do, in words, and the record it is about (`of`).
export interface Told extends Words {
  of: RecordId;
}

export function words(key: string, params?: ToldParams): Words {
  return { key, params };
}

export function told(key: string, of: RecordId, params?: ToldParams): Told {
  return { key, of, params };
}

// The words in the language chosen now, the words among their values too.
export function toldText(t: T, what: Words): string {
  if (what.params === undefined) return t(what.key);
  const params = Object.fromEntries(
    Object.entries(what.params).map(([name, v]) => [
      name,
      typeof v === 'object' ? toldText(t, v) : v,
    ]),
  );
  return t(what.key, params);
}

// One line per action and record: the action is named by its text key.
const lineOf = (what: Told) => `${what.key}\u0000${String(what.of)}`;

// A failure the user is told of: what was not done, and the core's error text.
interface Failure {
  id: number;
  line: string;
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
// frame shows wherever the user is now, and read out by the live region. It replaces the line of
// the same action on the same record, and goes last: the latest is the state of that record.
export function tellElsewhere(what: Told, error: string, t: T) {
  const line = lineOf(what);
  failures = [...failures.filter((f) => f.line !== line), { id: ++counter, line, what, error }];
  changed();
  announce(`✗ ${toldText(t, what)}: ${t(error)}`);
}

// A later success of the same action on the same record: its earlier failure is no longer the
// state of that record, and goes.
export function settleTold(what: Told): void {
  const line = lineOf(what);
  if (!failures.some((f) => f.line === line)) return;
  failures = failures.filter((f) => f.line !== line);
  changed();
}

// Forgets every told failure; for tests that start afresh.
export function forgetTold(): void {
  failures = [];
  changed();
}

// Where the list shows: the frame's place above the screen, and each open window, which draws
// it at its own top, inside the focus it keeps. Drawn in the flow, never over the page, so it
// covers no field; its height is bounded and it scrolls, so many failures leave the screen in
// view. Questions are drawn above it. Only the topmost place draws it.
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
  // A new line goes last: the bounded list scrolls to show it.
  const newest = shown.length > 0 ? shown[shown.length - 1].id : 0;
  useLayoutEffect(() => {
    const ul = list.current;
    if (ul !== null && newest > 0) ul.scrollTop = ul.scrollHeight;
  }, [newest]);
  if (hostsNow[hostsNow.length - 1] !== id || shown.length === 0) return null;
  return (
    <ul
      ref={list}
      className={inWindow ? 'elsewhere-list elsewhere-in-window' : 'elsewhere-list'}
      aria-label={t('Failures')}
    >
      {shown.map((f, i) => (
        <li key={f.id} className="notice notice-error elsewhere-notice" data-elsewhere="">
          <span>{`✗ ${toldText(t, f.what)}: ${t(f.error)}`}</span>{' '}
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
