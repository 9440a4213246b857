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
import { tellElsewhere } from './elsewhere';
import { Notice } from './layout';

// What an action a user started stands at, for the choice now shown (see `scope`). `args` are
// those of the run now going or last ended, so a list with one action for all its rows shows
// the state at the row acted on.
export interface Action<A extends unknown[], R> {
  // Sends, or (while a run for the same choice goes) queues or refuses the press as the
  // action's `whileBusy` says. Resolves with the answer; with undefined when the run failed
  // (see `notice`), was refused, or its answer was dropped because the choice changed
  // meanwhile. It never rejects, so work after the answer goes after `run`, not in `send`.
  run: (...args: A) => Promise<R | undefined>;
  busy: boolean;
  args: A | null;
  // Presses waiting for the running one, in order.
  queued: A[];
  // A press now would be refused (busy, and `whileBusy` is 'refuse').
  refuses: boolean;
  // "✗ …" while the last run failed, the running one is late or a press was refused; else empty.
  notice: string;
  // Forgets a failure shown (the user moved on).
  clear: () => void;
}

export interface ActionOptions {
  // What a run does, as its failure names it once the user has left its choice or its screen,
  // in the user's language: "The pipeline for All sites was not saved". Read at the press.
  // Null for an action that stores nothing (a search, a check): left, it has nothing to tell.
  what: string | null;
  // Marks what the action stores as stale, so the screens read it again: run when a run the
  // user has left succeeded (an answer for the choice still shown is the screen's own to
  // apply). Null for an action that stores nothing.
  stale: (() => void) | null;
  // The choice the action serves (a site, a network, a domain…), compared with Object.is: an
  // answer that comes after it changed (even if the user came back to it since) is not applied
  // to what is shown: its failure is told elsewhere and its success marks the data stale. A
  // press for the new choice is sent at once, whatever still runs for the old one.
  scope?: unknown;
  // A press while a run for the same choice goes: 'queue' sends it after the running ones
  // (another row's delete, another file), 'refuse' sends nothing and says why.
  whileBusy?: 'queue' | 'refuse';
}

// The options of an action that stores nothing (a search, a check, a proposal to review).
export const STORES_NOTHING = { what: null, stale: null } as const;

interface Going {
  token: number;
  scope: unknown;
}

// What a press was made with: the screen's `send`, its arguments, the choice and what it does.
interface Pressed<A extends unknown[], R> {
  send: (...args: A) => Promise<R>;
  args: A;
  scope: unknown;
  // The count of choice changes at the press: another count means the user left the choice.
  epoch: number;
  what: string | null;
}

interface Waiting<A extends unknown[], R> extends Pressed<A, R> {
  done: (answer: R | undefined) => void;
}

interface Shown<A> {
  scope: unknown;
  busy: boolean;
  args: A | null;
  queued: A[];
  failure: string;
  refused: boolean;
  n: number;
}

// The one way a screen sends a command from a user's action: while it runs the action is
// busy and a press does not send it twice, a failure is kept in the user's language for
// `ActionNotice` to show where the user acted, and a run that has not answered after
// `LOAD_PATIENCE_MS` says so as a hung load does (its answer is still taken). A run the user
// has left (another choice, another screen) still has its outcome: its failure is told by the
// frame wherever the user is, naming `what`, and its success runs `stale`. Presses still
// waiting when the screen closes are not sent.
export function useAction<A extends unknown[], R>(
  send: (...args: A) => Promise<R>,
  { what, stale, scope, whileBusy = 'refuse' }: ActionOptions,
): Action<A, R> {
  const { t } = useLang();
  const latest = useRef(send);
  // The `send` and choice of the last drawn state: what a press is sent with and for, and what
  // an answer is checked against when it comes. Set before any event of that state can press.
  const chosen = useRef(scope);
  const epoch = useRef(0);
  const policy = useRef(whileBusy);
  const words = useRef({ what, stale, t });
  useLayoutEffect(() => {
    latest.current = send;
    if (!Object.is(chosen.current, scope)) epoch.current += 1;
    chosen.current = scope;
    policy.current = whileBusy;
    words.current = { what, stale, t };
  });
  const mounted = useRef(true);
  // Set before the first await, so a second press in the same moment counts as busy too.
  const going = useRef<Going | null>(null);
  const waiting = useRef<Waiting<A, R>[]>([]);
  useEffect(() => {
    mounted.current = true;
    // The one list of waiting presses, kept for the whole life of the hook.
    const queue = waiting.current;
    return () => {
      mounted.current = false;
      // A queued press belongs to its screen: closed, it is not sent.
      for (const w of queue.splice(0)) w.done(undefined);
    };
  }, []);
  const tokens = useRef(0);
  const [state, setState] = useState<Shown<A>>({
    scope,
    busy: false,
    args: null,
    queued: [],
    failure: '',
    refused: false,
    n: 0,
  });
  const show = (change: (s: Shown<A>) => Shown<A>) => {
    if (mounted.current) setState(change);
  };

  const run = useCallback((...pressed: A): Promise<R | undefined> => {
    async function start({ send, args, scope: asked, epoch: at, what }: Pressed<A, R>) {
      const token = ++tokens.current;
      going.current = { token, scope: asked };
      const queued = waiting.current.filter((w) => Object.is(w.scope, asked)).map((w) => w.args);
      show(() => ({
        scope: asked,
        busy: true,
        args,
        queued,
        failure: '',
        refused: false,
        n: token,
      }));
      let answer: R | undefined;
      let failure = '';
      try {
        answer = await send(...args);
      } catch (e) {
        failure = errorText(e) || '?';
      }
      const left = !mounted.current || epoch.current !== at;
      if (left) {
        // What it did is no longer what is shown: told elsewhere, or read again.
        if (failure === '') {
          if (mounted.current) words.current.stale?.();
        } else if (what !== null) tellElsewhere(`✗ ${what}: ${words.current.t(failure)}`);
      }
      // A newer run for another choice took over: this answer belongs to nothing shown.
      if (going.current?.token !== token) return undefined;
      going.current = null;
      show((s) => ({ ...s, busy: false, failure: left ? '' : failure, refused: false }));
      void next();
      return left || failure !== '' ? undefined : answer;
    }

    // Starts the first waiting press still for the choice shown; the others are dropped.
    async function next() {
      for (let w = waiting.current.shift(); w !== undefined; w = waiting.current.shift()) {
        if (mounted.current && w.epoch === epoch.current) {
          w.done(await start(w));
          return;
        }
        w.done(undefined);
      }
    }

    const press: Pressed<A, R> = {
      send: latest.current,
      args: pressed,
      scope: chosen.current,
      epoch: epoch.current,
      what: words.current.what,
    };
    const now = going.current;
    if (now === null || !Object.is(now.scope, press.scope)) return start(press);
    if (policy.current === 'refuse') {
      show((s) => ({ ...s, refused: true }));
      return Promise.resolve(undefined);
    }
    return new Promise((done) => {
      waiting.current.push({ ...press, done });
      show((s) => ({ ...s, queued: [...s.queued, pressed] }));
    });
    // Everything it reads is a ref; `show` only sets state.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const clear = useCallback(() => setState((s) => ({ ...s, failure: '', refused: false })), []);

  // What ran for another choice shows nothing here.
  const mine = Object.is(state.scope, scope);
  const busy = mine && state.busy;
  const late = useLate(busy, [state.n]);
  const notice = !mine
    ? ''
    : late
      ? `✗ ${t('Quillory has not answered yet.')}`
      : state.failure !== ''
        ? `✗ ${t(state.failure)}`
        : state.refused
          ? `✗ ${t('Still busy with the previous one: press again once it has finished.')}`
          : '';
  return {
    run,
    busy,
    refuses: busy && whileBusy === 'refuse',
    args: mine ? state.args : null,
    queued: mine && busy ? state.queued : [],
    notice,
    clear,
  };
}

// Whether `action` last ran (or runs) for `key`, its first argument: a row's own state.
export function actedOn<A extends unknown[]>(action: Action<A, unknown>, key: A[0]): boolean {
  return action.args !== null && Object.is(action.args[0], key);
}

// Whether a press for `key` runs or waits its turn: the row's control is busy.
export function pending<A extends unknown[]>(action: Action<A, unknown>, key: A[0]): boolean {
  return (
    (action.busy && actedOn(action, key)) || action.queued.some((args) => Object.is(args[0], key))
  );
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
// focusable (not disabled), so the keyboard keeps its place. When rows share the action, a
// press on another row while it runs is queued, or refused with a notice beside this button.
export function ActionButton({
  action,
  busy,
  onClick,
  disabled,
  className = 'button',
  children,
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement> & {
  action: Pick<Action<never, unknown>, 'busy'> &
    Partial<Pick<Action<unknown[], unknown>, 'refuses' | 'args'>>;
  // The busy state of this button when rows share one action.
  busy?: boolean;
}) {
  const { t } = useLang();
  const running = busy ?? action.busy;
  // The run a press here was refused during: the notice goes with that run.
  const [refusedDuring, setRefusedDuring] = useState<unknown>(null);
  const refused = action.busy && refusedDuring !== null && refusedDuring === action.args;
  const button = (
    <button
      type="button"
      {...rest}
      className={className}
      disabled={disabled}
      aria-busy={running || undefined}
      aria-disabled={running || undefined}
      onClick={(e) => {
        if (running) return;
        if (action.refuses) {
          setRefusedDuring(action.args ?? null);
          return;
        }
        onClick?.(e);
      }}
    >
      {children}
    </button>
  );
  if (!refused) return button;
  return (
    <>
      {button}
      <div className="action-notice">
        <Notice
          text={`✗ ${t('Still busy with the previous one: press again once it has finished.')}`}
        />
      </div>
    </>
  );
}
