import * as RadixTabs from '@radix-ui/react-tabs';
import { useCallback, useId, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { useLang } from '../i18n';
import type { LoadState } from './loadState';
import { useAnnounce } from './live';

// With `loading`, the page is a form filled from a load after it is drawn: its controls take
// no input until the stored values are in, so nothing chosen meanwhile is overwritten by the
// answer. With `load` (a form's, see useForm) the page is that form: it says that it loads,
// shows a failure with Retry, and draws its body only from loaded data (actions that save
// wait for it themselves). A
// `footer` (a long form's Save) stays in reach at the bottom of the screen.
export function Page({
  title,
  actions,
  loading,
  load,
  footer,
  children,
}: {
  title: ReactNode;
  actions?: ReactNode;
  loading?: boolean;
  load?: LoadState & { drawn?: boolean };
  footer?: ReactNode;
  children?: ReactNode;
}) {
  const body = (
    <>
      {children}
      {footer !== undefined && <div className="page-footer">{footer}</div>}
    </>
  );
  return (
    <div className="page">
      <header className="page-head">
        {/* Takes the focus when what held it is gone (see useAction). */}
        <h1 tabIndex={-1}>{title}</h1>
        {actions !== undefined && <div className="page-actions">{actions}</div>}
      </header>
      {load !== undefined ? (
        <Loaded load={load} drawn={load.drawn}>
          {body}
        </Loaded>
      ) : loading === undefined ? (
        body
      ) : (
        <fieldset className="loaded-form" disabled={loading} aria-busy={loading}>
          {body}
        </fieldset>
      )}
    </div>
  );
}

// The part of a screen or window that shows loaded data: while it loads it says so, and
// what was `drawn` before takes no input; a failed load shows why and Retry instead. By
// default it is drawn once loaded: a list is never shown empty for want of an answer.
export function Loaded({
  load,
  drawn = load.status === 'ready',
  children,
}: {
  load: LoadState;
  drawn?: boolean;
  children?: ReactNode;
}) {
  const { t } = useLang();
  if (load.status === 'failed')
    return (
      <div className="load-failed row">
        <Notice text={`✗ ${load.error}`} />
        <button type="button" className="button" onClick={load.retry}>
          {t('Retry')}
        </button>
      </div>
    );
  const loading = load.status === 'loading';
  return (
    <>
      {loading && (
        <p className="muted load-waiting" role="status">
          {t('Loading…')}
        </p>
      )}
      {drawn && (
        <fieldset className="loaded-form" disabled={loading} aria-busy={loading}>
          {children}
        </fieldset>
      )}
    </>
  );
}

// With `action`, the screen's first step sits right under the text.
export function EmptyState({ children, action }: { children: ReactNode; action?: ReactNode }) {
  return (
    <div className="card empty-state">
      {children}
      {action !== undefined && <div className="empty-action">{action}</div>}
    </div>
  );
}

// With `error`, the control is marked invalid and the error describes it beside the hint.
export function Field({
  label,
  hint,
  error,
  children,
}: {
  label: ReactNode;
  hint?: ReactNode;
  error?: string;
  children: ReactNode;
}) {
  const labelId = useId();
  const hintId = useId();
  const errorId = useId();
  const main = useRef<HTMLLabelElement>(null);
  const marked = useRef(false);
  const hinted = hint !== undefined && hint !== null && hint !== '';
  const wrong = error !== undefined && error !== '';
  // The hint describes the control rather than naming it. The control is whatever the screen
  // passes (native or a component of its own), so it is found in the label after each draw.
  useLayoutEffect(() => {
    const control = main.current?.querySelector(CONTROLS);
    if (!control) return;
    // Named by the label text alone: from the whole label, a text area's typed value (its
    // content) would be read out as part of its name.
    if (
      control.tagName === 'TEXTAREA' &&
      !control.hasAttribute('aria-label') &&
      !control.hasAttribute('aria-labelledby')
    )
      control.setAttribute('aria-labelledby', labelId);
    const described = [hinted && hintId, wrong && errorId].filter(Boolean).join(' ');
    const current = control.getAttribute('aria-describedby');
    const ours = current?.split(' ').every((id) => id === hintId || id === errorId);
    if (described) control.setAttribute('aria-describedby', described);
    else if (ours) control.removeAttribute('aria-describedby');
    if (wrong) control.setAttribute('aria-invalid', 'true');
    else if (marked.current) control.removeAttribute('aria-invalid');
    marked.current = wrong;
  });
  return (
    <div className="field">
      <label className="field-main" ref={main}>
        <span className="field-label" id={labelId}>
          {label}
        </span>
        {children}
      </label>
      {hinted && (
        <span className="field-hint" id={hintId}>
          {hint}
        </span>
      )}
      {wrong && (
        <span className="small bad" id={errorId}>
          {error}
        </span>
      )}
    </div>
  );
}

const CONTROLS = 'input, select, textarea, button, [role="combobox"], [role="group"]';

// After a refused save, in the page or window that holds `near`: the first control a `Field`
// marks invalid comes to the middle of the screen, clear of a sticky footer, and takes the
// focus, so its message is seen where it is; with none shown, the error notice comes into view.
export function focusFirstInvalid(near: Element | null | undefined) {
  const within = near?.closest('.page, .modal');
  const control = within?.querySelector<HTMLElement>('[aria-invalid="true"]');
  if (!control) {
    within?.querySelector('.notice-error')?.scrollIntoView({ block: 'nearest' });
    return;
  }
  control.focus({ preventScroll: true });
  control.scrollIntoView({ block: 'center' });
}

// Screens put "✓ " before success texts and "✗ " before failures; only failures are red.
// The frame's live region reads it out.
export function Notice({ text }: { text: string | null | undefined }) {
  useAnnounce(text);
  if (!text) return null;
  return <div className={text.startsWith('✗') ? 'notice notice-error' : 'notice'}>{text}</div>;
}

// The one notice of a screen's or window's actions: what the last action did, shown beside the
// control that started it (its `area`), so it is read where the user acted. Showing the next
// action's notice, wherever that goes, replaces it; `clear` when an action starts takes the
// last one away before the new one answers.
export interface ActionNotices<Area extends string> {
  at: (area: Area) => string;
  show: (area: Area, text: string) => void;
  clear: () => void;
}

export function useActionNotices<Area extends string>(): ActionNotices<Area> {
  const [shown, setShown] = useState<{ area: Area; text: string } | null>(null);
  const show = useCallback(
    (area: Area, text: string) => setShown(text === '' ? null : { area, text }),
    [],
  );
  const clear = useCallback(() => setShown(null), []);
  return { at: (area) => (shown?.area === area ? shown.text : ''), show, clear };
}

// A row of tabs labelled with the translation of their values. Arrow keys move between
// them. The content of the current tab, when given, is the panel the tabs control; without
// it the tabs point at no panel.
export function Tabs<V extends string>({
  tabs,
  value,
  onChange,
  children,
}: {
  tabs: readonly V[];
  value: V;
  onChange: (value: V) => void;
  children?: ReactNode;
}) {
  const { t } = useLang();
  // A tab is chosen on a press, an arrow key and on taking the focus; the screen may ask
  // first and stay (unsaved changes). The focus then comes back to the tab asked for when
  // the question closes: that asks nothing again until the user presses or types anew.
  const asked = useRef<string | null>(null);
  const shown = String(tabs.indexOf(value));
  const choose = (next: string) => {
    if (next === asked.current) return;
    asked.current = next;
    onChange(tabs[Number(next)]);
  };
  const anew = () => {
    asked.current = null;
  };
  // The tabs' element ids are made of their values: an index is a safe id part where a
  // value with a space ("Cluster ROI") would become two ids.
  return (
    <RadixTabs.Root value={shown} onValueChange={choose}>
      <RadixTabs.List className="tabs" onPointerDownCapture={anew} onKeyDownCapture={anew}>
        {tabs.map((tab, i) => (
          <RadixTabs.Trigger
            key={tab}
            value={String(i)}
            className={tab === value ? 'tab active' : 'tab'}
            {...(children === undefined && { 'aria-controls': undefined })}
          >
            {t(tab)}
          </RadixTabs.Trigger>
        ))}
      </RadixTabs.List>
      {children !== undefined && (
        <RadixTabs.Content value={String(tabs.indexOf(value))}>{children}</RadixTabs.Content>
      )}
    </RadixTabs.Root>
  );
}
