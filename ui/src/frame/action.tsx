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
import { mainHeading, settleTold, tellElsewhere, toldText, type Told } from './elsewhere';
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
  // The same, a failure naming what was not done ("✗ … was not approved: …"), for a notice
  // whose place alone does not say it.
  named: string;
  // Forgets a failure shown (the user moved on).
  clear: () => void;
}

export interface ActionOptions<A extends unknown[] = never[]> {
  // What a run does, as its failure names it once the user has left its choice or its screen:
  // "The pipeline for All sites was not saved", kept as a text key (`told`) so it is drawn in
  // the language chosen when it is shown, with the record it is about. Read at the press, with the press's arguments when
  // a list's rows share the action. Null for an action that stores nothing (a search, a
  // check): left, it has nothing to tell.
  what: Told | ((...args: Later<A>) => Told) | null;
  // Marks what the action stores as stale, so the screens read it again: run when a run the
  // user has left succeeded (an answer for the choice still shown is the screen's own to
  // apply). Null for an action that stores nothing.
  stale: (() => void) | null;
  // The choice the action serves: everything the user can change that makes its answer no
  // longer belong to what is shown (site, filter, search text, network, record), compared with
  // Object.is (join several into one string). An answer that comes after it changed (even if
  // the user came back to it since) is not applied to what is shown: its failure is told
  // elsewhere and its success marks the data stale. A press for the new choice is sent at
  // once, whatever still runs for the old one. `NO_CHOICE` for an action tied to none.
  scope: Choice;
  // A press while a run for the same choice goes: 'queue' sends it after the running ones
  // (another row's delete, another file), 'refuse' sends nothing and says why.
  whileBusy?: 'queue' | 'refuse';
  // For a press that starts work in the background: what changes when the data that shows
  // that work has been read again on the core's change (its load's `answered` count). After a
  // success the action stays busy, and a press sends nothing, until it has changed, so the
  // started work is on show before it can be started twice, and a failed reload frees it too.
  shownIn?: unknown;
  // Where the focus goes when the control pressed is gone after the run (its row deleted, its
  // window closed, or disabled for good) and the focus fell to the page: by default the main
  // area's heading.
  focus?: () => HTMLElement | null;
}

// `A` as the action's `send` gives it, not as `what` would: a row's `what` names it by its
// first arguments only.
type Later<A> = [A][A extends unknown ? 0 : never];

// A choice is any value but undefined: a forgotten one is a type error, not "no choice".
export type Choice = NonNullable<unknown> | null;

// The choice of an action whose answer belongs to whatever is shown (the app's own settings,
// a download): no change of the user's makes it stale.
export const NO_CHOICE: Choice = Symbol('no choice');

// The options of an action that stores nothing (a search, a check, a proposal to review).
export const STORES_NOTHING = { what: null, stale: null } as const;

// Why a press still waiting for the one before it was not sent.
const NOT_SENT = 'Its screen was closed before it was sent.';

// A control inside a form that loads again: the focus waits for it to come back.
const reloading = (c: Element) => c.closest('fieldset[disabled]') !== null;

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
  what: Told | null;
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
  // What the failed run did, to name it.
  failed: Told | null;
  // The background work the last success started, until its data is drawn anew.
  accepted: { scope: unknown; shownIn: unknown } | null;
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
  { what, stale, scope, whileBusy = 'refuse', focus, shownIn }: ActionOptions<A>,
): Action<A, R> {
  const { t } = useLang();
  const latest = useRef(send);
  // The `send` and choice of the last drawn state: what a press is sent with and for, and what
  // an answer is checked against when it comes. Set before any event of that state can press.
  const chosen = useRef(scope);
  const epoch = useRef(0);
  const policy = useRef(whileBusy);
  const words = useRef({ what, stale, t, focus, shownIn });
  useLayoutEffect(() => {
    latest.current = send;
    if (!Object.is(chosen.current, scope)) epoch.current += 1;
    chosen.current = scope;
    policy.current = whileBusy;
    words.current = { what, stale, t, focus, shownIn };
  });
  // The controls that held the focus at the last press and at its answer: while the focus
  // stays on them it is watched, and when they are gone and the focus fell to the page it
  // goes back into the screen. Checked after every draw, once the layout effects (a list's
  // own row focus) have had their say — of a draw after the answer: the effects of a draw
  // made just before it (a load that took the row away) may run after it, before a list has
  // heard of the answer.
  const held = useRef<{ controls: Element[]; draws: number } | null>(null);
  const draws = useRef(0);
  useLayoutEffect(() => {
    draws.current += 1;
  });
  useEffect(() => {
    if (held.current === null || held.current.draws === draws.current) return;
    const { controls } = held.current;
    const at = document.activeElement;
    if (at !== null && at !== document.body) {
      if (!controls.includes(at)) held.current = null;
      return;
    }
    // With a target named, a control disabled itself (its field emptied) is as good as gone;
    // without, it may come back (a Save disabled while it sends).
    const named = words.current.focus !== undefined;
    const there = controls.filter((c) => c.isConnected && !(named && c.matches(':disabled')));
    const back = there.find((c) => !reloading(c));
    // A control disabled while its form loads again takes the focus back once it can.
    if (back === undefined && there.length > 0) return;
    held.current = null;
    const target = back ?? words.current.focus?.() ?? mainHeading();
    if (target instanceof HTMLElement) target.focus({ preventScroll: back === undefined });
  });
  const mounted = useRef(true);
  // Set before the first await, so a second press in the same moment counts as busy too.
  const going = useRef<Going | null>(null);
  const waiting = useRef<Waiting<A, R>[]>([]);
  // Presses dropped unsent when the screen closed, to be told.
  const notSent = useRef<Told[]>([]);
  const tellNotSent = () => {
    for (const what of notSent.current.splice(0)) tellElsewhere(what, NOT_SENT, words.current.t);
  };
  // The work a success started and the data drawn at its answer, until that data is new.
  const accepted = useRef<{ scope: unknown; shownIn: unknown } | null>(null);
  const unseen = (asked: unknown) => {
    const a = accepted.current;
    return a !== null && Object.is(a.shownIn, words.current.shownIn) && Object.is(a.scope, asked);
  };
  useEffect(() => {
    mounted.current = true;
    // The one list of waiting presses, kept for the whole life of the hook.
    const queue = waiting.current;
    const untold = notSent.current;
    return () => {
      mounted.current = false;
      // A queued press belongs to its screen: closed, it is not sent, and the user is told.
      // Told once the run before them has its outcome: its success is no word on them.
      for (const w of queue.splice(0)) {
        if (w.what !== null) untold.push(w.what);
        w.done(undefined);
      }
      if (going.current === null) tellNotSent();
    };
  }, []);
  const tokens = useRef(0);
  const [state, setState] = useState<Shown<A>>({
    scope,
    busy: false,
    args: null,
    queued: [],
    failure: '',
    failed: null,
    refused: false,
    accepted: null,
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
        failed: null,
        refused: false,
        accepted: null,
        n: token,
      }));
      const pressedOn = document.activeElement;
      let answer: R | undefined;
      let failure = '';
      try {
        answer = await send(...args);
      } catch (e) {
        failure = errorText(e) || '?';
      }
      if (mounted.current) {
        const focused = [pressedOn, document.activeElement];
        held.current = {
          controls: focused.filter((c): c is Element => c !== null && c !== document.body),
          draws: draws.current,
        };
      }
      const left = !mounted.current || epoch.current !== at;
      if (failure === '' && what !== null) settleTold(what);
      if (left) {
        // What it did is no longer what is shown: told elsewhere, or read again.
        if (failure === '') {
          if (mounted.current) words.current.stale?.();
        } else if (what !== null) tellElsewhere(what, failure, words.current.t);
      }
      tellNotSent();
      // A newer run for another choice took over: this answer belongs to nothing shown.
      if (going.current?.token !== token) return undefined;
      going.current = null;
      const job =
        !left && failure === '' && words.current.shownIn !== undefined
          ? { scope: asked, shownIn: words.current.shownIn }
          : null;
      accepted.current = job;
      show((s) => ({
        ...s,
        busy: false,
        failure: left ? '' : failure,
        failed: left ? null : what,
        refused: false,
        accepted: job,
      }));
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

    const what = words.current.what;
    const press: Pressed<A, R> = {
      send: latest.current,
      args: pressed,
      scope: chosen.current,
      epoch: epoch.current,
      what: typeof what === 'function' ? what(...pressed) : what,
    };
    const now = going.current;
    const idle = now === null || !Object.is(now.scope, press.scope);
    if (idle && !unseen(press.scope)) return start(press);
    if (policy.current === 'refuse' || idle) {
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
  const job = state.accepted;
  const starting = job !== null && Object.is(job.shownIn, shownIn) && Object.is(job.scope, scope);
  const busy = mine && (state.busy || starting);
  const late = useLate(mine && state.busy, [state.n]);
  const notice = !mine
    ? ''
    : late
      ? `✗ ${t('Quillory has not answered yet.')}`
      : state.failure !== ''
        ? `✗ ${t(state.failure)}`
        : state.refused
          ? `✗ ${t('Still busy with the previous one: press again once it has finished.')}`
          : '';
  const failed = state.failed;
  const named =
    mine && !late && state.failure !== '' && failed !== null
      ? `✗ ${toldText(t, failed)}: ${t(state.failure)}`
      : notice;
  return {
    run,
    busy,
    refuses: busy && whileBusy === 'refuse',
    args: mine ? state.args : null,
    queued: mine && busy ? state.queued : [],
    notice,
    named,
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
  named = false,
}: {
  action: Pick<Action<never, unknown>, 'notice'> & Partial<Pick<Action<never, unknown>, 'named'>>;
  // False for the rows not acted on, when several rows share one action.
  shown?: boolean;
  // A failure names what was not done.
  named?: boolean;
}) {
  const box = useRef<HTMLDivElement>(null);
  const text = !shown ? '' : named ? (action.named ?? action.notice) : action.notice;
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
