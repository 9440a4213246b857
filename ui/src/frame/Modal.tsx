import * as Dialog from '@radix-ui/react-dialog';
import { createContext, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { useLang } from '../i18n';
import { ElsewhereNotice } from './elsewhere';
import { useWindowScope } from './unsaved';

const FIRST_FIELD = [
  'input:not([type="hidden"]):not(:disabled)',
  'select:not(:disabled)',
  'textarea:not(:disabled)',
  '[contenteditable="true"]',
]
  .map((control) => `.modal-body ${control}`)
  .join(', ');

// What held the focus when a window opened on a record began to load: the window drawn once
// it has loaded replaces the loading one, and the focus goes back there, not to the loading
// window gone meanwhile.
export const OpenedFrom = createContext<Element | null>(null);

// A window over the page. Escape, "✕" and a click on the dimmed backdrop close it; clicks
// inside do not. Focus stays inside while it is open and goes back where it was after.
export function Modal({
  title,
  onClose,
  wide,
  children,
}: {
  title: ReactNode;
  onClose: () => void;
  wide?: boolean;
  children?: ReactNode;
}) {
  const { t } = useLang();
  // Radix gives the focus back to a trigger; these windows are opened by the screens' own
  // buttons, so it goes back to whatever held it when the window opened.
  const openedFrom = useContext(OpenedFrom);
  const [returnTo] = useState(() => openedFrom ?? document.activeElement);
  const content = useRef<HTMLDivElement>(null);
  // The forms inside own the controls inside: closing asks for these, not the page's.
  useWindowScope(content);
  const firstField = () => content.current?.querySelector<HTMLElement>(FIRST_FIELD) ?? null;
  // A window whose fields come later (with a load) gives the first of them the focus when they
  // appear, as it would have on opening, unless the user has moved the focus since.
  const awaiting = useRef<MutationObserver | null>(null);
  useEffect(() => () => awaiting.current?.disconnect(), []);
  const awaitFirstField = (box: HTMLElement) => {
    awaiting.current?.disconnect();
    // Where the opening put the focus (Radix does so right after the open handler).
    let openedOn: Element | null = null;
    queueMicrotask(() => (openedOn = document.activeElement));
    const watch = new MutationObserver(() => {
      const first = firstField();
      if (!first) return;
      watch.disconnect();
      if (document.activeElement === openedOn) first.focus();
    });
    // A field appears when drawn, or when the fieldset around it stops being disabled.
    watch.observe(box, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['disabled'],
    });
    awaiting.current = watch;
  };
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        {/* The backdrop scrolls, so a window taller than the screen scrolls with it. */}
        <Dialog.Overlay className="backdrop">
          <Dialog.Content
            ref={content}
            className={wide ? 'modal modal-wide' : 'modal'}
            aria-describedby={undefined}
            onOpenAutoFocus={(e) => {
              // Typing starts in the window's first field, not on "✕".
              const first = firstField();
              if (!first) {
                if (content.current) awaitFirstField(content.current);
                return;
              }
              e.preventDefault();
              first.focus();
            }}
            onCloseAutoFocus={(e) => {
              e.preventDefault();
              if (returnTo instanceof HTMLElement) returnTo.focus();
            }}
          >
            <ElsewhereNotice inWindow />
            <div className="modal-head">
              <Dialog.Title>{title}</Dialog.Title>
              <Dialog.Close className="icon-button" aria-label={t('Close')}>
                ✕
              </Dialog.Close>
            </div>
            <div className="modal-body">
              {/* A window opened from this one goes back into it. */}
              <OpenedFrom.Provider value={null}>{children}</OpenedFrom.Provider>
            </div>
          </Dialog.Content>
        </Dialog.Overlay>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
