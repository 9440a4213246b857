import * as RadixTabs from '@radix-ui/react-tabs';
import { useId, useLayoutEffect, useRef, type ReactNode } from 'react';
import { useLang } from '../i18n';
import { useAnnounce } from './live';

// With `loading`, the page is a form filled from a load after it is drawn: its controls take
// no input until the stored values are in, so nothing chosen meanwhile is overwritten by the
// answer. A `footer` (a long form's Save) stays in reach at the bottom of the screen.
export function Page({
  title,
  actions,
  loading,
  footer,
  children,
}: {
  title: ReactNode;
  actions?: ReactNode;
  loading?: boolean;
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
        <h1>{title}</h1>
        {actions !== undefined && <div className="page-actions">{actions}</div>}
      </header>
      {loading === undefined ? (
        body
      ) : (
        <fieldset className="loaded-form" disabled={loading} aria-busy={loading}>
          {body}
        </fieldset>
      )}
    </div>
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
        <span className="field-label">{label}</span>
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
  // The tabs' element ids are made of their values: an index is a safe id part where a
  // value with a space ("Cluster ROI") would become two ids.
  return (
    <RadixTabs.Root
      value={String(tabs.indexOf(value))}
      onValueChange={(next) => onChange(tabs[Number(next)])}
    >
      <RadixTabs.List className="tabs">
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
