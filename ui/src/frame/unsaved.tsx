import { useCallback, useEffect, useRef, useState } from 'react';
import { useLang } from '../i18n';
import { askConfirm } from './dialogs';

export const DISCARD_QUESTION = 'You have unsaved changes. Leave without saving?';

// The screens and windows that hold changes not saved yet.
const holders = new Set<object>();

// Runs `then` when nothing unsaved is held, or once the user agrees to drop it.
export function leaveUnsaved(question: string, then: () => void): void {
  if (holders.size === 0) {
    then();
    return;
  }
  void askConfirm(question).then((yes) => {
    if (yes) then();
  });
}

// Marks a screen or window as holding unsaved changes while `changed` is true: leaving
// through the frame, a reload and closing the page then ask first. The answer runs an
// action of the editor's own (close, back) behind the same question.
export function useUnsavedChanges(changed: boolean): (then: () => void) => void {
  const { t } = useLang();
  const [holder] = useState(() => ({}));
  const held = useRef(changed);
  const question = t(DISCARD_QUESTION);
  useEffect(() => {
    held.current = changed;
    if (!changed) return;
    holders.add(holder);
    // The browser asks in a dialog of its own: the window shows the question there, Chromium
    // words of its own. WebKit asks only for a return value that is set.
    const stay = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = question;
    };
    window.addEventListener('beforeunload', stay);
    return () => {
      holders.delete(holder);
      window.removeEventListener('beforeunload', stay);
    };
  }, [changed, holder, question]);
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
