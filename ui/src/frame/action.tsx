import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ButtonHTMLAttributes,
} from 'react';
import { errorText, useLate } from '../bridge';
import { useLang } from '../i18n';
import { Notice } from './layout';

// What an action a user started stands at. `args` are those of the run now going or last
// ended, so a list with one action for all its rows shows the state at the row acted on.
export interface Action<A extends unknown[], R> {
  // Sends unless a run is going (then nothing is sent). Resolves with the answer, or with
  // undefined when the run failed (see `notice`) or was not sent; it never rejects.
  run: (...args: A) => Promise<R | undefined>;
  busy: boolean;
  args: A | null;
  // "✗ …" while the last run failed or the running one is late; else empty.
  notice: string;
  // Forgets a failure shown (the user moved on).
  clear: () => void;
}

// The one way a screen sends a command from a user's action: while it runs the action is
// busy and sends nothing more, a failure is kept in the user's language for `ActionNotice`
// to show where the user acted, and a run that has not answered after `LOAD_PATIENCE_MS`
// says so as a hung load does (its answer is still taken).
export function useAction<A extends unknown[], R>(send: (...args: A) => Promise<R>): Action<A, R> {
  const { t } = useLang();
  const latest = useRef(send);
  useEffect(() => {
    latest.current = send;
  });
  // Set before the first await, so a second press in the same moment is refused too.
  const running = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const [state, setState] = useState<{ busy: boolean; args: A | null; failure: string; n: number }>(
    { busy: false, args: null, failure: '', n: 0 },
  );

  const run = useCallback(async (...args: A): Promise<R | undefined> => {
    if (running.current) return undefined;
    running.current = true;
    setState((s) => ({ busy: true, args, failure: '', n: s.n + 1 }));
    try {
      const answer = await latest.current(...args);
      if (mounted.current) setState((s) => ({ ...s, busy: false }));
      return answer;
    } catch (e) {
      if (mounted.current) setState((s) => ({ ...s, busy: false, failure: errorText(e) || '?' }));
      return undefined;
    } finally {
      running.current = false;
    }
  }, []);
  const clear = useCallback(() => setState((s) => ({ ...s, failure: '' })), []);

  const late = useLate(state.busy, [state.n]);
  const notice = late
    ? `✗ ${t('Quillory has not answered yet.')}`
    : state.failure !== ''
      ? `✗ ${t(state.failure)}`
      : '';
  return { run, busy: state.busy, args: state.args, notice, clear };
}

// Whether `action` last ran (or runs) for `key`, its first argument: a row's own state.
export function actedOn<A extends unknown[]>(action: Action<A, unknown>, key: A[0]): boolean {
  return action.args !== null && Object.is(action.args[0], key);
}

// Where an action's failure or lateness shows: put it beside the control that started the
// action. A new failure is brought into view.
export function ActionNotice({
  action,
  shown = true,
}: {
  action: Pick<Action<never, unknown>, 'notice'>;
  // False for the rows not acted on, when several rows share one action.
  shown?: boolean;
}) {
  const box = useRef<HTMLDivElement>(null);
  const text = shown ? action.notice : '';
  useLayoutEffect(() => {
    if (text !== '') box.current?.scrollIntoView?.({ block: 'nearest' });
  }, [text]);
  if (text === '') return null;
  return (
    <div ref={box} className="action-notice">
      <Notice text={text} />
    </div>
  );
}

// A button that starts `action`: busy while it runs, and a press then sends nothing. It stays
// focusable (not disabled), so the keyboard keeps its place.
export function ActionButton({
  action,
  busy,
  onClick,
  disabled,
  className = 'button',
  children,
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement> & {
  action: Pick<Action<never, unknown>, 'busy'>;
  // The busy state of this button when rows share one action.
  busy?: boolean;
}) {
  const running = busy ?? action.busy;
  return (
    <button
      type="button"
      {...rest}
      className={className}
      disabled={disabled}
      aria-busy={running || undefined}
      aria-disabled={running || undefined}
      onClick={(e) => {
        if (running) return;
        onClick?.(e);
      }}
    >
      {children}
    </button>
  );
}

// After the row `id` of `list` (its `li` children carry `data-id`) is removed: the focus goes to
// the row after it, else the one before, else the list, never to the page body.
export function focusNextRow(list: HTMLElement | null, id: number | string): void {
  const rows = [...(list?.querySelectorAll<HTMLElement>(':scope > li') ?? [])];
  const at = rows.findIndex((r) => r.dataset.id === String(id));
  const next = rows[at + 1] ?? rows[at - 1];
  (next?.querySelector<HTMLElement>('button') ?? list)?.focus();
}
