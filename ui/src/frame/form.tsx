import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ButtonHTMLAttributes,
  type DependencyList,
  type RefObject,
} from 'react';
import { errorText, LOAD_PATIENCE_MS, useLate, type LoadStatus } from '../bridge';
import type { Action } from './action';
import type { LoadState } from './loadState';
import { useLang, type T } from '../i18n';
import { tellElsewhere, told } from './elsewhere';
import { settleForm, useUnsavedChanges } from './unsaved';

export { LOAD_PATIENCE_MS };

export type { LoadState };

export interface Stored<T> extends LoadState {
  // The last answer, kept while a new load runs (a reload after a save, another scope).
  data: T | undefined;
}

// Loads what a form edits, anew when a dependency changes and on `retry`. Only the answer of
// the load asked last counts. `onLoad` runs with every answer taken, before it is drawn.
export function useStored<T>(
  loader: () => Promise<T>,
  deps: DependencyList,
  onLoad?: (data: T) => void,
): Stored<T> {
  const { t } = useLang();
  const [state, setState] = useState<{ status: LoadState['status']; data?: T; failure: string }>({
    status: 'loading',
    failure: '',
  });
  const [attempt, setAttempt] = useState(0);
  const latest = useRef({ loader, onLoad });
  useEffect(() => {
    latest.current = { loader, onLoad };
  });

  // A new scope loads from the draw that shows it: nothing drawn from the old one takes input.
  const [asked, setAsked] = useState(deps);
  if (!sameDeps(asked, deps)) {
    setAsked(deps);
    if (state.status !== 'loading') setState({ ...state, status: 'loading', failure: '' });
  }

  useEffect(() => {
    let current = true;
    let pending: Promise<T>;
    try {
      pending = Promise.resolve(latest.current.loader());
    } catch (e) {
      pending = Promise.reject(e instanceof Error ? e : new Error(errorText(e)));
    }
    pending.then(
      (data) => {
        if (!current) return;
        latest.current.onLoad?.(data);
        setState({ status: 'ready', data, failure: '' });
      },
      (e: unknown) => {
        if (!current) return;
        setState((s) => ({ ...s, status: 'failed', failure: errorText(e) || '?' }));
      },
    );
    return () => {
      current = false;
    };
    // The caller's dependency list decides when to load again; the hook cannot check it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [attempt, ...deps]);

  const retry = useCallback(() => {
    setState((s) => ({ ...s, status: 'loading', failure: '' }));
    setAttempt((n) => n + 1);
  }, []);
  // A late answer is still taken when it comes.
  const late = useLate(state.status === 'loading', [attempt, ...deps]);
  const status = late ? 'failed' : state.status;
  const error = status === 'failed' ? loadError(t, late ? '' : state.failure) : '';
  return { status, data: state.data, error, retry };
}

// What a failed load says: why, or that its answer is late (no failure text).
function loadError(t: T, failure: string): string {
  return failure === ''
    ? t('The stored data has not arrived yet.')
    : t('The stored data could not be loaded: {error}', { error: t(failure) });
}

// The loads a screen or window shows its data from (lists and opens, see `useLiveData`), as
// one load: failed when one failed (Retry asks the failed ones again), loading while one is.
export function useLoads(...loads: (LoadStatus | LoadState)[]): LoadState {
  const { t } = useLang();
  const failed = loads.find((l) => l.status === 'failed');
  const retry = () => {
    for (const l of loads) if (l.status === 'failed') l.retry();
  };
  if (failed !== undefined)
    return {
      status: 'failed',
      error: 'failure' in failed ? loadError(t, failed.failure) : failed.error,
      retry,
    };
  return {
    status: loads.some((l) => l.status === 'loading') ? 'loading' : 'ready',
    error: '',
    retry,
  };
}

// `load` (a screen's own), counted as failed once it has waited longer than
// `LOAD_PATIENCE_MS` since `key` last changed (a new load). The answer is still taken.
export function usePatience(load: LoadState, key: unknown): LoadState {
  const { t } = useLang();
  return useLate(load.status === 'loading', [key])
    ? { ...load, status: 'failed', error: loadError(t, '') }
    : load;
}

// Same when both read the same, with an empty text, null, an empty list or record and a
// missing key alike: a field that was empty and is empty again holds no change.
export function sameForm(a: unknown, b: unknown): boolean {
  return JSON.stringify(pruned(a)) === JSON.stringify(pruned(b));
}

function pruned(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(pruned);
  if (value === null || typeof value !== 'object') return value;
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(value).sort()) {
    const v = pruned((value as Record<string, unknown>)[key]);
    const empty =
      v === undefined ||
      v === null ||
      v === '' ||
      (typeof v === 'object' && Object.keys(v).length === 0);
    if (!empty) out[key] = v;
  }
  return out;
}

export interface Form<T> extends LoadState {
  // What the fields show; undefined until the first load answers.
  form: T | undefined;
  // What is stored, as last loaded or saved.
  stored: T | undefined;
  setForm: (next: T | ((current: T) => T)) => void;
  // Sets one field; `shown` is what it shows while nothing is stored, so choosing that again
  // is no change.
  set: <K extends keyof T>(key: K, value: T[K], shown?: T[K]) => void;
  dirty: boolean;
  // Runs `then` now, or after asking when the form holds unsaved changes.
  guard: (then: () => void) => void;
  // `value`, as sent, is now stored; edits made while it was on its way stay unsaved.
  saved: (value: T) => void;
  // The save of what the fields show at the press, for `useAction` (with `whileBusy: 'queue'`
  // and `SaveButton`, so a press during a save is sent after it with its own values): `send`
  // stores it, and once it is answered what was sent counts as stored (as `storedAs` makes it
  // of the answer), whatever the fields show by then.
  saving: <R>(
    send: (value: T) => Promise<R>,
    storedAs?: (sent: T, answer: R) => T,
  ) => () => Promise<R>;
  // An action that replaces the stored record at the user's word (a reset), for `useAction`:
  // once answered, what the user has not saved goes and the record loads again.
  dropping: <R>(send: (value: T) => Promise<R>) => () => Promise<R>;
  // The core changed the stored record: the fields take the new values, except where the
  // user changed them and has not saved yet. A function gets what is stored now.
  take: (fresh: T | ((stored: T) => T)) => void;
  // The element that holds the form's controls, when the page holds other forms: saving or
  // loading settles those controls only, and leaving asks for them.
  scope: RefObject<HTMLElement | null>;
}

export interface FormOptions<T> {
  // Which form this is, the same for every showing of it: a save that fails after the user
  // left its record keeps what it sent under this name and the record, for the next showing.
  name: string;
  // Whether two values are the same work (what the store would keep of each).
  same?: (a: T, b: T) => boolean;
  // The record as the caller holds it already (a window opened on a listed row): the fields
  // take input from the first draw, and the load (of it again) keeps what is typed.
  opened?: T;
}

// Values of saves that failed once their form had left the record or choice they were sent
// for: shown again as unsaved work when that form shows that record again, then dropped (the
// form holds them from then on). `over` is what was stored when they were sent.
const failedSaves = new Map<string, { value: unknown; over: unknown }>();
const draftKey = (name: string, choice: unknown) => `${name}\u0000${JSON.stringify(choice)}`;

// The forms showing a record now, by its key: a failure for that record goes to the one that
// has loaded it (it answers true), as the user may have come back before the save failed.
type Taker = (value: unknown, over: unknown) => boolean;
const openForms = new Map<string, Set<Taker>>();

function useTakesFailed(key: string, take: Taker): void {
  const latest = useRef(take);
  useLayoutEffect(() => {
    latest.current = take;
  });
  useEffect(() => {
    const taker: Taker = (value, over) => latest.current(value, over);
    const set = openForms.get(key) ?? new Set<Taker>();
    set.add(taker);
    openForms.set(key, set);
    return () => {
      set.delete(taker);
      if (set.size === 0) openForms.delete(key);
    };
  }, [key]);
}

// A save of `value` over `over` (what was stored) for `choice` failed once its form had left
// that choice: the form showing that choice now takes it as unsaved work, else it is kept for
// the next showing of it (see `takeFailed`).
function keepFailed(name: string, choice: unknown, value: unknown, over: unknown): void {
  const key = draftKey(name, choice);
  for (const take of openForms.get(key) ?? []) if (take(value, over)) return;
  failedSaves.set(key, { value, over });
}

// The record was saved, or its unsaved work dropped at the user's word, since: a failure kept
// for it is older than what the user decided, and goes.
function forgetFailed(name: string, choice: unknown): void {
  failedSaves.delete(draftKey(name, choice));
}

// `form` (what the fields show over `stored`) with the values of a failed save of `sent` over
// `over` back as unsaved work. A field the user typed into since keeps the newer typing: then
// `lost` says the failed value of it was not put back.
function restored<T extends object>(
  sent: T,
  over: T,
  form: T,
  stored: T,
): { form: T; lost: boolean } {
  const out = { ...form } as Record<string, unknown>;
  const s = sent as Record<string, unknown>;
  const o = over as Record<string, unknown>;
  const f = form as Record<string, unknown>;
  const st = stored as Record<string, unknown>;
  let lost = false;
  for (const key of new Set([...Object.keys(s), ...Object.keys(o)])) {
    if (sameForm(s[key], o[key])) continue;
    const typedSince = !sameForm(f[key], st[key]) && !sameForm(f[key], s[key]);
    if (typedSince) lost = true;
    else if (key in s) out[key] = s[key];
    else delete out[key];
  }
  return { form: out as T, lost };
}

// Tells that a failed save's values came back only in part: the user had typed over the rest.
function tellLost(t: T, of: string): void {
  tellElsewhere(
    told('Some values of the save that failed were not put back', of),
    'You have typed other values there since.',
    t,
  );
}

// `form` with the values of a failed send for `key` over it.
function withFailed<T>(key: string, form: T): T {
  const failed = failedSaves.get(key) as { value: T; over: T } | undefined;
  return failed ? kept(failed.value, failed.over, form) : form;
}

// What a save of `choice` that failed after the form left it sent, and over what; the store
// lets go of it.
function takeFailed<T>(name: string, choice: unknown): { value: T; over: T } | undefined {
  const key = draftKey(name, choice);
  const found = failedSaves.get(key) as { value: T; over: T } | undefined;
  failedSaves.delete(key);
  return found;
}

// The one pattern of a screen or window that loads before it edits: the stored data loads
// (see `useStored`), the fields start from it, and leaving asks while they differ from it
// (compared with `same`). Put its state on the Page (`load`) to show the loading and failure.
// Loading the same record again (after a save, on Retry) keeps what the user has not saved.
// A save the user left that fails leaves its values as unsaved work on that record.
export function useForm<T extends object>(
  loader: () => Promise<T>,
  deps: DependencyList,
  options: FormOptions<T>,
): Form<T> {
  const record = useRecordForm<T>(deps, options);
  const load = useStored(loader, deps, record.loaded);
  return {
    status: load.status,
    error: load.error,
    retry: load.retry,
    ...record.form,
    dropping: record.dropping(load.retry),
  };
}

// A form over a record that comes inside a larger load (see `useFormIn`): that load shows its
// loading and failure, and loads it again.
export type FormIn<T> = Omit<Form<T>, keyof LoadState | 'dropping'>;

// The same pattern for a record the screen loads as part of something larger it uses for more
// than this form (a site's state, a status): `stored` is the record as that load has it for
// `deps`, undefined while it has not answered for them. Each answer with other values is
// taken as the form's own load would be: the first for a record brings back a save of it that
// failed after the user left, whether that failure came before the answer or after it; a later
// one keeps what the user has not saved.
export function useFormIn<T extends object>(
  stored: T | undefined,
  deps: DependencyList,
  options: Omit<FormOptions<T>, 'opened'>,
): FormIn<T> {
  const record = useRecordForm<T>(deps, options);
  const same = options.same ?? sameForm;
  // What was last taken, and for which showing of a record (see `record`).
  const taken = useRef<{ n: number; data: T } | null>(null);
  // Before the draw: the fields never show another record's values, nor miss this one's.
  useLayoutEffect(() => {
    if (stored === undefined) return;
    const n = record.shown();
    const last = taken.current;
    if (last !== null && last.n === n && same(last.data, stored)) return;
    taken.current = { n, data: stored };
    record.loaded(stored);
  });
  return record.form;
}

// The fields over the stored record `deps` names, for `useForm` and `useFormIn`: `loaded`
// takes each answer of its load.
function useRecordForm<T extends object>(
  deps: DependencyList,
  { name, same = sameForm, opened }: FormOptions<T>,
) {
  // `of`: the count of the record they were loaded for (see `record`).
  const [pair, setPair] = useState<{ form?: T; stored?: T; of?: number }>(() => {
    if (opened === undefined) return {};
    const failed = takeFailed<T>(name, deps);
    return {
      form: failed ? kept(failed.value, failed.over, opened) : opened,
      stored: opened,
      of: 0,
    };
  });
  // What a save on its way sent, from the record it was sent for: those values are no unsaved
  // work while it runs.
  const [sending, setSending] = useState<{ value: T; of?: number } | null>(null);
  const scope = useRef<HTMLElement>(null);
  // Counts the records chosen: a save or a load answered for another count is not the record
  // the fields show, even when the user came back to the same one meanwhile.
  const record = useRef({ deps, n: 0 });
  useLayoutEffect(() => {
    if (!sameDeps(record.current.deps, deps)) record.current = { deps, n: record.current.n + 1 };
  });
  // The record the fields were last loaded for: another one starts afresh.
  const loadedFor = useRef<number | null>(opened === undefined ? null : 0);
  const mounted = useMounted();
  const { t } = useLang();
  const loaded = (data: T) => {
    const of = record.current.n;
    const again = loadedFor.current === of;
    loadedFor.current = of;
    const failed = again ? undefined : takeFailed<T>(name, record.current.deps);
    setPair((p) =>
      again && p.form !== undefined && p.stored !== undefined
        ? { form: kept(p.form, p.stored, data), stored: data, of }
        : { form: failed ? kept(failed.value, failed.over, data) : data, stored: data, of },
    );
    settleForm(scope);
  };
  const dirty =
    pair.form !== undefined &&
    pair.stored !== undefined &&
    !same(pair.form, pair.stored) &&
    !(sending !== null && sending.of === pair.of && same(pair.form, sending.value));
  const guard = useUnsavedChanges(dirty, scope, () => forgetFailed(name, record.current.deps));
  // A failed save's values, back as unsaved work over what the fields show now.
  const drawn = useRef(pair);
  useLayoutEffect(() => {
    drawn.current = pair;
  });
  const takeBack = (value: T, over: T) => {
    const now = drawn.current;
    if (now.form !== undefined && now.stored !== undefined)
      if (restored(value, over, now.form, now.stored).lost)
        tellLost(t, draftKey(name, record.current.deps));
    setPair((p) =>
      p.form === undefined || p.stored === undefined
        ? p
        : { ...p, form: restored(value, over, p.form, p.stored).form },
    );
  };
  // A save of this record that failed after the user left it comes back here once it is shown
  // again, however soon.
  useTakesFailed(draftKey(name, deps), (value, over) => {
    if (!mounted.current || loadedFor.current !== record.current.n) return false;
    takeBack(value as T, over as T);
    return true;
  });
  const setForm = useCallback(
    (next: T | ((current: T) => T)) =>
      setPair((p) =>
        p.form === undefined
          ? p
          : { ...p, form: typeof next === 'function' ? (next as (c: T) => T)(p.form) : next },
      ),
    [],
  );
  const set = useCallback(
    <K extends keyof T>(key: K, value: T[K], shown?: T[K]) =>
      setPair((p) => {
        if (p.form === undefined || p.stored === undefined) return p;
        const form = { ...p.form, [key]: value };
        if (!(key in p.stored) && shown !== undefined && value === shown) delete form[key];
        return { ...p, form };
      }),
    [],
  );
  const saved = useCallback((value: T) => {
    setPair((p) => ({ ...p, stored: value }));
    settleForm(scope);
  }, []);
  // An action on the record the fields show, for `useAction`: `send` gets what they show at
  // the press (the last drawn), and `settle` runs with it once answered, only while the fields
  // still hold that record (not after another one was chosen meanwhile).
  const shown = pair.form;
  const onRecord =
    <R,>(send: (value: T) => Promise<R>, settle: (sent: T, answer: R) => void) =>
    async (): Promise<R> => {
      const at = loadedFor.current;
      if (shown === undefined || at === null || at !== record.current.n)
        throw new Error('The stored data has not arrived yet.');
      const answer = await send(shown);
      if (loadedFor.current === at && record.current.n === at) settle(shown, answer);
      return answer;
    };
  // While the save runs what it sent is no unsaved work; what is changed after the press is.
  // A failure once the record was left keeps what was sent for that record's next showing;
  // when it shows already (the user came back), its fields take the values at once.
  const over = pair.stored;
  const saving =
    <R,>(send: (value: T) => Promise<R>, storedAs?: (sent: T, answer: R) => T) =>
    async (): Promise<R> => {
      const sent = shown === undefined ? null : { value: shown, of: pair.of };
      const choice = record.current.deps;
      const at = record.current.n;
      setSending(sent);
      settleForm(scope);
      try {
        const answer = await onRecord(send, (value, answer: R) =>
          saved(storedAs ? storedAs(value, answer) : value),
        )();
        forgetFailed(name, choice);
        return answer;
      } catch (e) {
        const left = !mounted.current || record.current.n !== at;
        if (sent !== null && over !== undefined && left) {
          const back = mounted.current && sameDeps(record.current.deps, choice);
          if (back && loadedFor.current === record.current.n) takeBack(sent.value, over);
          else keepFailed(name, choice, sent.value, over);
        }
        throw e;
      } finally {
        setSending((s) => (s === sent ? null : s));
      }
    };
  const dropping =
    (reload: () => void) =>
    <R,>(send: (value: T) => Promise<R>) =>
      onRecord(send, () => {
        setPair((p) => ({ ...p, form: p.stored }));
        reload();
      });
  const take = useCallback(
    (next: T | ((stored: T) => T)) =>
      setPair((p) => {
        if (typeof next === 'function' && p.stored === undefined) return p;
        const fresh = typeof next === 'function' ? (next as (s: T) => T)(p.stored as T) : next;
        return {
          ...p,
          form:
            p.form === undefined || p.stored === undefined ? fresh : kept(p.form, p.stored, fresh),
          stored: fresh,
        };
      }),
    [],
  );
  const form: FormIn<T> = {
    form: pair.form,
    stored: pair.stored,
    setForm,
    set,
    dirty,
    guard,
    saved,
    saving,
    take,
    scope,
  };
  return { form, loaded, dropping, shown: () => record.current.n };
}

// Whether the component is still shown: a save answered after it closed is the store's.
export function useMounted(): RefObject<boolean> {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

function sameDeps(a: DependencyList, b: DependencyList): boolean {
  return a.length === b.length && a.every((d, i) => Object.is(d, b[i]));
}

// `fresh`, with the fields the user changed from `stored` kept as `form` has them.
export function kept<T>(form: T, stored: T, fresh: T): T {
  if (form === null || typeof form !== 'object' || Array.isArray(form)) return fresh;
  const out = { ...fresh } as Record<string, unknown>;
  const f = form as Record<string, unknown>;
  const s = stored as Record<string, unknown>;
  for (const key of Object.keys(f)) if (!sameForm(f[key], s[key])) out[key] = f[key];
  return out as T;
}

export interface Draft<T> {
  // What the fields show.
  form: T;
  set: <K extends keyof T>(key: K, value: T[K]) => void;
  // Changes fields from what they show by then (an answer that fills in what is still blank).
  update: (next: (current: T) => T) => void;
  dirty: boolean;
  // Runs `then` now, or after asking when the draft (or a control where it is drawn) holds
  // unsaved work; once the user agrees, the draft is emptied first. Every choice that would
  // file the work elsewhere (another site, another kind) goes through it.
  drop: (then: () => void) => void;
  // `value`, as sent, is stored: the fields empty again, except those typed over meanwhile.
  sent: (value: T) => void;
  // The send of what the fields show at the press, for `useAction`: while it runs what it
  // sent is no unsaved work, and once it is stored the fields empty (see `sent`), unless the
  // draft was dropped meanwhile.
  sending: <R>(send: (value: T) => Promise<R>) => () => Promise<R>;
  scope: RefObject<HTMLElement | null>;
}

export interface DraftOptions<T> {
  // Which draft this is (see `FormOptions`).
  name: string;
  // What the work is typed for (a site…): a send that fails once another was chosen, or the
  // screen closed, comes back as unsaved work when it is chosen again.
  choice?: unknown;
  same?: (a: T, b: T) => boolean;
}

// The one pattern of typed work that loads nothing (a new entry's fields): unsaved while it
// differs from `empty`, kept in the screen's state whether its fields are drawn or not.
export function useDraft<T extends object>(
  empty: T,
  { name, choice = null, same = sameForm }: DraftOptions<T>,
): Draft<T> {
  const [blank] = useState(empty);
  // What a send failed for comes back when its choice is shown again, as unsaved work; the
  // store lets go of it once drawn.
  const key = draftKey(name, choice);
  const [form, setForm] = useState(() => withFailed(key, blank));
  const [shownFor, setShownFor] = useState(key);
  if (shownFor !== key) {
    setShownFor(key);
    setForm(withFailed(key, form));
  }
  useEffect(() => {
    failedSaves.delete(key);
  }, [key]);
  const [onItsWay, setOnItsWay] = useState<{ value: T } | null>(null);
  const scope = useRef<HTMLElement>(null);
  const mounted = useMounted();
  const { t } = useLang();
  const chosen = useRef(choice);
  useLayoutEffect(() => {
    chosen.current = choice;
  }, [choice]);
  // Counts the drops: a send answered after one is no longer about the fields shown.
  const drops = useRef(0);
  const dirty = !same(form, blank) && !(onItsWay !== null && same(form, onItsWay.value));
  const guard = useUnsavedChanges(dirty, scope, () => forgetFailed(name, chosen.current));
  const set = useCallback(
    <K extends keyof T>(key: K, value: T[K]) => setForm((f) => ({ ...f, [key]: value })),
    [],
  );
  // A failed send's values, back as unsaved work over what the fields show now.
  const shownNow = useRef(form);
  useLayoutEffect(() => {
    shownNow.current = form;
  });
  const takeBack = (value: T) => {
    if (restored(value, blank, shownNow.current, blank).lost) tellLost(t, key);
    setForm((f) => restored(value, blank, f, blank).form);
  };
  useTakesFailed(key, (value) => {
    if (!mounted.current) return false;
    takeBack(value as T);
    return true;
  });
  const drop = useCallback(
    (then: () => void) =>
      guard(() => {
        drops.current += 1;
        setForm(blank);
        setOnItsWay(null);
        then();
      }),
    [guard, blank],
  );
  const sent = useCallback((value: T) => setForm((f) => kept(f, value, blank)), [blank]);
  const sending =
    <R,>(send: (value: T) => Promise<R>) =>
    async (): Promise<R> => {
      const at = drops.current;
      const going = { value: form };
      const choiceAt = chosen.current;
      setOnItsWay(going);
      settleForm(scope);
      try {
        const answer = await send(going.value);
        if (drops.current === at) sent(going.value);
        forgetFailed(name, choiceAt);
        return answer;
      } catch (e) {
        // Dropped or closed meanwhile: the work is kept for its choice, or shown again at once
        // when the user is back on it.
        if (!mounted.current || drops.current !== at) {
          if (mounted.current && draftKey(name, chosen.current) === draftKey(name, choiceAt))
            takeBack(going.value);
          else keepFailed(name, choiceAt, going.value, blank);
        }
        throw e;
      } finally {
        setOnItsWay((w) => (w === going ? null : w));
      }
    };
  return { form, set, update: setForm, dirty, drop, sent, sending, scope };
}

// A form's Save: busy while a save runs, and pressable then: its action queues the press, which
// is sent after the running one with what the fields show at the press, so what was typed
// meanwhile is neither dropped nor answered by the first save's outcome; or it refuses the
// press in words (its notice), where a second save cannot be sent safely yet.
export function SaveButton({
  action,
  className = 'button primary',
  children,
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement> & { action: Pick<Action<never, unknown>, 'busy'> }) {
  return (
    <button type="button" {...rest} className={className} aria-busy={action.busy || undefined}>
      {children}
    </button>
  );
}

// The press of a window's Save (its action from `saving`, queueing, answering a value: an
// undefined answer is a failure's): once the last save pressed is answered and nothing was
// typed since, `then` runs (the window closes); a press while one runs is saved after it,
// and the window waits for that one.
export function useSaveThenClose(
  save: Pick<Action<[], unknown>, 'run' | 'busy'>,
  dirty: boolean,
  then: () => void,
): () => void {
  // Counts the saves answered; the window decides on each once no later press runs.
  const [answered, setAnswered] = useState(0);
  const decided = useRef(0);
  const latest = useRef(then);
  useEffect(() => {
    latest.current = then;
  });
  useEffect(() => {
    if (answered === decided.current || save.busy) return;
    decided.current = answered;
    if (!dirty) latest.current();
  }, [answered, save.busy, dirty]);
  return () =>
    void save.run().then((answer) => {
      if (answer !== undefined) setAnswered((n) => n + 1);
    });
}
