import * as Dialog from '@radix-ui/react-dialog';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useLang } from '../i18n';

type Request =
  | { kind: 'confirm'; message: string; answer: (ok: boolean) => void }
  | {
      kind: 'prompt';
      message: string;
      initial: string;
      answer: (text: string | undefined) => void;
    };

type Host = (request: Request) => void;

let host: Host | null = null;

// Without a host nothing can be asked, and an unasked question is not a yes.
export function askConfirm(message: string): Promise<boolean> {
  const shown = host;
  if (!shown) return Promise.resolve(false);
  return new Promise((resolve) => shown({ kind: 'confirm', message, answer: resolve }));
}

// Resolves to the text on OK (possibly empty) and to undefined on cancel.
export function askText(message: string, initial = ''): Promise<string | undefined> {
  const shown = host;
  if (!shown) return Promise.resolve(initial);
  return new Promise((resolve) => shown({ kind: 'prompt', message, initial, answer: resolve }));
}

function cancel(request: Request): void {
  if (request.kind === 'confirm') request.answer(false);
  else request.answer(undefined);
}

// The one question dialog, drawn once above everything else, the told failures included:
// nothing covers it, and the focus on its answer is always on something seen. A new question replaces the
// one on screen, which is answered as cancelled so that nobody waits for it forever.
// Escape and a click on the backdrop cancel; focus goes back where it was after an answer.
export function DialogHost() {
  const { t } = useLang();
  const [request, setRequest] = useState<Request | null>(null);
  const [text, setText] = useState('');
  const current = useRef<Request | null>(null);
  const okRef = useRef<HTMLButtonElement>(null);
  const fieldRef = useRef<HTMLInputElement>(null);
  // What held the focus before the first of the questions on screen.
  const returnTo = useRef<Element | null>(null);

  useEffect(() => {
    const show: Host = (next) => {
      const open = current.current;
      if (open?.kind === 'confirm' && next.kind === 'confirm' && open.message === next.message) {
        // The question covers the page: the same question asked again while it shows comes from
        // a key or click meant for it that reached the window below first (its Escape, before
        // the question listens). That answers the question on screen: cancelled.
        current.current = null;
        setRequest(null);
        cancel(open);
        cancel(next);
        return;
      }
      if (open) cancel(open);
      else returnTo.current = document.activeElement;
      current.current = next;
      setText(next.kind === 'prompt' ? next.initial : '');
      setRequest(next);
    };
    host = show;
    return () => {
      if (host === show) host = null;
      if (current.current) cancel(current.current);
      current.current = null;
    };
  }, []);

  // A confirm waits on OK, so Enter confirms; a prompt waits in its field.
  const focusAnswer = useCallback(() => {
    if (current.current?.kind === 'prompt') fieldRef.current?.focus();
    else okRef.current?.focus();
  }, []);

  // A question that replaces another while the dialog stays open.
  useEffect(() => {
    if (request) focusAnswer();
  }, [request, focusAnswer]);

  // The focus goes back in the draw that takes the question away, not on the dialog's own
  // timer after it: a key or a field's input right after the answer would be moved away.
  useLayoutEffect(() => {
    if (request) return;
    const from = returnTo.current;
    returnTo.current = null;
    if (from instanceof HTMLElement) from.focus();
  }, [request]);

  if (!request) return null;

  const close = () => {
    current.current = null;
    setRequest(null);
  };
  const ok = () => {
    close();
    if (request.kind === 'confirm') request.answer(true);
    else request.answer(text);
  };
  const no = () => {
    close();
    cancel(request);
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && no()}>
      <Dialog.Portal>
        <Dialog.Overlay className="backdrop dialog-backdrop">
          <Dialog.Content
            className="modal dialog"
            role="alertdialog"
            aria-describedby={undefined}
            onOpenAutoFocus={(e) => {
              e.preventDefault();
              focusAnswer();
            }}
            // The Escape that answers the question goes no further: a window below that heard it
            // after the question would ask again at once.
            onEscapeKeyDown={(e) => e.stopImmediatePropagation()}
            onCloseAutoFocus={(e) => e.preventDefault()}
          >
            <Dialog.Title asChild>
              <p className="dialog-message">{request.message}</p>
            </Dialog.Title>
            {request.kind === 'prompt' && (
              <input
                ref={fieldRef}
                type="text"
                aria-label={request.message}
                value={text}
                onChange={(e) => setText(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') {
                    e.preventDefault();
                    ok();
                  }
                }}
              />
            )}
            <div className="dialog-buttons">
              <button type="button" className="button" onClick={no}>
                {t('Cancel')}
              </button>
              <button type="button" className="button primary" ref={okRef} onClick={ok}>
                {t('OK')}
              </button>
            </div>
          </Dialog.Content>
        </Dialog.Overlay>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
