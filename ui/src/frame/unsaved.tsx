import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { useLang } from '../i18n';
import { askConfirm } from './dialogs';

export const DISCARD_QUESTION = 'You have unsaved changes. Leave without saving?';

// Forms whose state differs from what they loaded: each answers whether it still does, where
// it is drawn (null: on the page), and is told when the user agreed to drop its work.
interface Holder {
  where: () => Element | null;
  dropped: () => void;
}
const holders = new Map<() => boolean, Holder>();

// Every control the user changes is watched, whichever screen or window draws it, so no form
// can be left out: text, number and date fields, selects, checkboxes and radios. A control
// holds unsaved work while it shows what the user last chose and that differs from what it
// showed before. A control the screen empties or fills anew (added, loaded) holds nothing; a
// form that saves or loads settles the controls inside it, and only those. Searches, filters
// and pickers of what a screen shows are no work of the user's (type="search", data-view).
type Control = HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement;
interface Chosen {
  before: string;
  chosen: string;
}
const fields = new Map<Control, Chosen>();

const WORDLESS = new Set(['button', 'file', 'hidden', 'image', 'reset', 'search', 'submit']);

function watched(target: EventTarget | null): Control | null {
  // A click on a label changes the control it names.
  const control = target instanceof HTMLLabelElement ? target.control : target;
  const field =
    control instanceof HTMLTextAreaElement ||
    control instanceof HTMLSelectElement ||
    (control instanceof HTMLInputElement && !WORDLESS.has(control.type))
      ? control
      : null;
  // The question's own answer field is not a form of the user's.
  return field && !field.closest('[role="alertdialog"], [data-view]') ? field : null;
}

// A radio group is one control: the first radio of its name stands for the group.
function keyOf(field: Control): Control {
  if (!(field instanceof HTMLInputElement) || field.type !== 'radio' || !field.name) return field;
  const root = field.form ?? field.ownerDocument;
  return (
    root.querySelector<HTMLInputElement>(`input[type="radio"][name="${CSS.escape(field.name)}"]`) ??
    field
  );
}

function shown(field: Control): string {
  if (!(field instanceof HTMLInputElement)) return field.value;
  if (field.type === 'checkbox') return String(field.checked);
  if (field.type !== 'radio') return field.value;
  if (!field.name) return String(field.checked);
  const root = field.form ?? field.ownerDocument;
  const on = root.querySelector<HTMLInputElement>(
    `input[type="radio"][name="${CSS.escape(field.name)}"]:checked`,
  );
  return on?.value ?? '';
}

// Controls a form settled during the press now handled: a checkbox's or radio's press is
// handled on its click, before its input and change events, which are then no new change.
const settling = new Set<Control>();

function remember(e: Event) {
  settling.clear();
  const field =
    watched(e.target) ?? (e.target instanceof Element ? watched(e.target.closest('label')) : null);
  if (!field) return;
  const key = keyOf(field);
  if (!fields.has(key)) fields.set(key, { before: shown(field), chosen: shown(field) });
}

// A value no control shows: what a control showed before a change that no press or focus
// announced (assistive technology, automation) is not known, and the change counts.
const UNKNOWN = '\u0000';

// Controls that announced their changes by input events since they last took the focus: the
// change event a text field fires when it loses the focus repeats those, and is no new change
// (the field may have been settled since, by its form becoming unchanged again).
const typed = new WeakSet<Control>();

function focused(e: Event) {
  const field = watched(e.target);
  if (field) typed.delete(field);
  remember(e);
}

function changed(e: Event) {
  const field = watched(e.target);
  if (!field) return;
  if (e.type === 'input') typed.add(field);
  else if (typed.has(field)) return;
  const key = keyOf(field);
  const seen = fields.get(key);
  if (seen) seen.chosen = shown(field);
  else if (!settling.has(key)) fields.set(key, { before: UNKNOWN, chosen: shown(field) });
}

function fieldsChanged(within: Element | null): boolean {
  let held = false;
  for (const [field, seen] of fields) {
    if (!field.isConnected) fields.delete(field);
    else if (within && !within.contains(field)) continue;
    else if (shown(field) === seen.chosen && seen.chosen !== seen.before) held = true;
  }
  return held;
}

// What the controls inside `within` (all of them without it) show is now stored: a form
// saved or loaded.
export function settleFields(within?: Element | null): void {
  for (const field of fields.keys())
    if (!within || within.contains(field)) {
      fields.delete(field);
      settling.add(field);
    }
  // The press's own events come in the same task.
  if (settling.size > 0) setTimeout(() => settling.clear());
}

// The windows open, the last on top.
const windows: RefObject<HTMLElement | null>[] = [];
export function useWindowScope(content: RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => {
    windows.push(content);
    return () => {
      windows.splice(windows.indexOf(content), 1);
    };
  }, [content]);
}

// Where a form's controls are: its own element, else the window it was drawn in (kept after
// that window closed, when it holds nothing any more), else the page outside every window.
type Home = RefObject<HTMLElement | null> | 'page';
const homes = new WeakMap<RefObject<HTMLElement | null>, Home>();

function homeOf(form: RefObject<HTMLElement | null>): Home {
  return form.current ? form : (homes.get(form) ?? 'page');
}

function isIn(home: Home, field: Element): boolean {
  if (home !== 'page') return home.current?.contains(field) ?? false;
  return !windows.some((w) => w.current?.contains(field));
}

// The controls of `form` (a form's element, see `useUnsavedChanges`) are now stored: the form
// saved or loaded. Only its own: never those of a window opened over it, nor of the page
// behind its window.
export function settleForm(form: RefObject<HTMLElement | null>): void {
  const home = homeOf(form);
  for (const field of fields.keys()) if (isIn(home, field)) settleFields(field);
}

// The question in the interface language, for the window's own dialog on closing.
let worded = DISCARD_QUESTION;
export function wordUnloadQuestion(question: string): void {
  worded = question;
}

// Whether a form or a control inside `within` (the whole page without it) holds unsaved work.
function unsaved(within: Element | null = null): boolean {
  if (holding(within).length > 0) return true;
  return fieldsChanged(within);
}

// The forms inside `within` (the whole page without it) that hold unsaved work.
function holding(within: Element | null): Holder[] {
  const found: Holder[] = [];
  for (const [holds, holder] of holders) {
    const at = within && holder.where();
    if ((!within || (at && within.contains(at))) && holds()) found.push(holder);
  }
  return found;
}

// The user agreed to leave without saving: the forms inside `within` drop their work.
function dropWork(within: Element | null, own?: () => void): () => void {
  const forms = holding(within);
  return () => {
    own?.();
    for (const f of forms) if (f.dropped !== own) f.dropped();
  };
}

if (typeof document !== 'undefined') {
  // Before the value changes: focus comes first from the keyboard, a press from the mouse
  // (a checkbox or a label takes no focus in every browser), a paste or a drop still
  // announces itself.
  document.addEventListener('focusin', focused, true);
  document.addEventListener('pointerdown', remember, true);
  document.addEventListener('beforeinput', remember, true);
  document.addEventListener('input', changed, true);
  document.addEventListener('change', changed, true);
  // The browser asks in a dialog of its own: the window shows the question there, Chromium
  // words of its own. WebKit asks only for a return value that is set.
  window.addEventListener('beforeunload', (e) => {
    if (!unsaved()) return;
    e.preventDefault();
    e.returnValue = worded;
  });
}

function ask(question: string, then: () => void) {
  void askConfirm(question).then((yes) => {
    if (yes) then();
  });
}

// Runs `then` when nothing unsaved is held, or once the user agrees to drop it: every action
// that replaces or drops what a screen shows (leaving, another site or network, a reload of
// stored state, Back inside a screen) goes through it.
export function leaveUnsaved(question: string, then: () => void): void {
  if (!unsaved()) return then();
  const drop = dropWork(null);
  ask(question, () => {
    drop();
    then();
  });
}

// The same, worded in the interface language, for a screen's own actions.
export function useLeaveUnsaved(): (then: () => void) => void {
  const { t } = useLang();
  const question = t(DISCARD_QUESTION);
  return useCallback((then: () => void) => leaveUnsaved(question, then), [question]);
}

// Whether anything is unsaved right now, for the frame's choice to stay without asking.
export function holdsUnsaved(): boolean {
  return unsaved();
}

// Views inside a screen (an article opened from the list, a research session) that the
// screen's own sidebar entry leaves.
let subViews = 0;
export function useSubView(): void {
  useEffect(() => {
    subViews += 1;
    return () => {
      subViews -= 1;
    };
  }, []);
}
export function inSubView(): boolean {
  return subViews > 0;
}

// Marks a form as holding unsaved changes while `changed` is true: leaving through the frame,
// a reload and closing the page then ask first. The answer runs an action of the form's own
// (close, back) behind the same question, asked too when a control inside the form's element
// (`scope`, else the window it is drawn in, else the page) holds unsaved work. When the form
// becomes unchanged again (saved, or put back), its own controls are settled with it.
// `dropped` runs once the user agreed to leave its work unsaved.
export function useUnsavedChanges(
  changed: boolean,
  scope?: RefObject<HTMLElement | null>,
  dropped?: () => void,
): (then: () => void) => void {
  const { t } = useLang();
  // The form's element, as first given: a form keeps its element.
  const own = useRef<HTMLElement>(null);
  const [form] = useState(() => scope ?? own);
  const held = useRef(changed);
  const [holds] = useState(() => () => held.current);
  const question = t(DISCARD_QUESTION);
  // Its home is where it is drawn first: the window then on top (a window's content is drawn
  // once the window is open), else the page. Windows opened later are not its own.
  useLayoutEffect(() => {
    if (!homes.has(form)) homes.set(form, windows.at(-1) ?? 'page');
  }, [form]);
  // Before the next key or click is handled: an Escape right after typing finds the form held.
  useLayoutEffect(() => {
    if (held.current && !changed) settleForm(form);
    held.current = changed;
  }, [changed, form]);
  const onDrop = useRef(dropped);
  useLayoutEffect(() => {
    onDrop.current = dropped;
  });
  const [drops] = useState(() => () => onDrop.current?.());
  useEffect(() => {
    holders.set(holds, {
      where: () => {
        const home = homeOf(form);
        return home === 'page' ? null : home.current;
      },
      dropped: drops,
    });
    return () => {
      holders.delete(holds);
    };
  }, [holds, form, drops]);
  return useCallback(
    (then: () => void) => {
      const home = homeOf(form);
      const within = home === 'page' ? null : home.current;
      if (!held.current && !unsaved(within)) return then();
      const drop = dropWork(within, drops);
      ask(question, () => {
        drop();
        then();
      });
    },
    [question, form, drops],
  );
}
