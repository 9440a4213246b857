import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useLang } from '../i18n';
import { askConfirm } from './dialogs';

export const DISCARD_QUESTION = 'You have unsaved changes. Leave without saving?';

// Forms whose state differs from what they loaded: each answers whether it still does.
const holders = new Set<() => boolean>();

// Every text field the user types in is watched, whichever screen or window draws it, so no
// form can be left out: a field holds unsaved work while it shows what the user last typed
// and that differs from what it showed before the typing began. A field the screen empties
// or fills anew (added, loaded) holds nothing; a form that saved or loaded settles them all.
// Searches and filters are no work of the user's (type="search").
interface Typed {
  before: string;
  typed: string;
}
const fields = new Map<HTMLInputElement | HTMLTextAreaElement, Typed>();

const WORDLESS = new Set([
  'button',
  'checkbox',
  'color',
  'file',
  'hidden',
  'image',
  'radio',
  'range',
  'reset',
  'search',
  'submit',
]);

function watched(target: EventTarget | null): HTMLInputElement | HTMLTextAreaElement | null {
  const field =
    target instanceof HTMLTextAreaElement ||
    (target instanceof HTMLInputElement && !WORDLESS.has(target.type))
      ? target
      : null;
  // The question's own answer field is not a form of the user's.
  return field && !field.closest('[role="alertdialog"]') ? field : null;
}

function remember(e: Event) {
  const field = watched(e.target);
  if (field && !fields.has(field)) fields.set(field, { before: field.value, typed: field.value });
}

function typed(e: Event) {
  const field = watched(e.target);
  if (!field) return;
  const seen = fields.get(field);
  if (seen) seen.typed = field.value;
}

function fieldsChanged(): boolean {
  let changed = false;
  for (const [field, seen] of fields) {
    if (!field.isConnected) fields.delete(field);
    else if (field.value === seen.typed && seen.typed !== seen.before) changed = true;
  }
  return changed;
}

// What the fields show now is what is stored: a form saved or loaded.
export function settleFields(): void {
  fields.clear();
}

// The question in the interface language, for the window's own dialog on closing.
let worded = DISCARD_QUESTION;
export function wordUnloadQuestion(question: string): void {
  worded = question;
}

function unsaved(): boolean {
  for (const holds of holders) if (holds()) return true;
  return fieldsChanged();
}

if (typeof document !== 'undefined') {
  // Before the value changes: focus comes first from the keyboard and the mouse, a paste or a
  // drop without focus still announces itself.
  document.addEventListener('focusin', remember, true);
  document.addEventListener('beforeinput', remember, true);
  document.addEventListener('input', typed, true);
  // The browser asks in a dialog of its own: the window shows the question there, Chromium
  // words of its own. WebKit asks only for a return value that is set.
  window.addEventListener('beforeunload', (e) => {
    if (!unsaved()) return;
    e.preventDefault();
    e.returnValue = worded;
  });
}

// Runs `then` when nothing unsaved is held, or once the user agrees to drop it.
export function leaveUnsaved(question: string, then: () => void): void {
  if (!unsaved()) {
    then();
    return;
  }
  void askConfirm(question).then((yes) => {
    if (yes) then();
  });
}

// Whether anything is unsaved right now, for the frame's choice to stay without asking.
export function holdsUnsaved(): boolean {
  return unsaved();
}

// Marks a screen or window as holding unsaved changes while `changed` is true: leaving
// through the frame, a reload and closing the page then ask first. The answer runs an
// action of the editor's own (close, back) behind the same question. When the form becomes
// unchanged again (saved, or put back), its typed fields are settled with it.
export function useUnsavedChanges(changed: boolean): (then: () => void) => void {
  const { t } = useLang();
  const held = useRef(changed);
  const [holds] = useState(() => () => held.current);
  const question = t(DISCARD_QUESTION);
  // Before the next key or click is handled: an Escape right after typing finds the form held.
  useLayoutEffect(() => {
    if (held.current && !changed) settleFields();
    held.current = changed;
  }, [changed]);
  useEffect(() => {
    holders.add(holds);
    return () => {
      holders.delete(holds);
    };
  }, [holds]);
  return useCallback(
    (then: () => void) => {
      if (!held.current) then();
      else
        void askConfirm(question).then((yes) => {
          if (yes) then();
        });
    },
    [question],
  );
}
