import * as Dialog from '@radix-ui/react-dialog';
import { useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { useLang } from '../i18n';
import { useWindowScope } from './unsaved';

const FIRST_FIELD = [
  'input:not([type="hidden"]):not(:disabled)',
  'select:not(:disabled)',
  'textarea:not(:disabled)',
  '[contenteditable="true"]',
]
  .map((control) => `.modal-body ${control}`)
  .join(', ');

// The windows open, each with the element to give the focus back to and the window that
// element was in: a window that replaces another (a loading window giving way to the loaded
// one) opens from a control that goes with it, so the focus goes back where the other came from.
interface Opened {
  content: RefObject<HTMLDivElement | null>;
  returnTo: Element | null;
  from: Opened | null;
}
const opened: Opened[] = [];

function returnTarget(window: Opened): HTMLElement | null {
  for (let w: Opened | null = window; w; w = w.from)
    if (w.returnTo instanceof HTMLElement && w.returnTo.isConnected) return w.returnTo;
  return null;
}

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
  const content = useRef<HTMLDivElement>(null);
  const [self] = useState<Opened>(() => {
    const at = document.activeElement;
    const from = opened.find((w) => w.content.current?.contains(at)) ?? null;
    return { content, returnTo: at, from };
  });
  useLayoutEffect(() => {
    opened.push(self);
    return () => {
      opened.splice(opened.indexOf(self), 1);
    };
  }, [self]);
  // The forms inside own the controls inside: closing asks for these, not the page's.
  useWindowScope(content);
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
              const first = content.current?.querySelector<HTMLElement>(FIRST_FIELD);
              if (!first) return;
              e.preventDefault();
              first.focus();
            }}
            onCloseAutoFocus={(e) => {
              e.preventDefault();
              returnTarget(self)?.focus();
            }}
          >
            <div className="modal-head">
              <Dialog.Title>{title}</Dialog.Title>
              <Dialog.Close className="icon-button" aria-label={t('Close')}>
                ✕
              </Dialog.Close>
            </div>
            <div className="modal-body">{children}</div>
          </Dialog.Content>
        </Dialog.Overlay>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
