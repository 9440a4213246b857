import * as RadixTabs from '@radix-ui/react-tabs';
import type { ReactNode } from 'react';
import { useLang } from '../i18n';
import { useAnnounce } from './live';

export function Page({
  title,
  actions,
  children,
}: {
  title: ReactNode;
  actions?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="page">
      <header className="page-head">
        <h1>{title}</h1>
        {actions !== undefined && <div className="page-actions">{actions}</div>}
      </header>
      {children}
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

export function Field({
  label,
  hint,
  children,
}: {
  label: ReactNode;
  hint?: ReactNode;
  children: ReactNode;
}) {
  return (
    <label className="field">
      <span className="field-label">{label}</span>
      {children}
      {hint !== undefined && hint !== null && hint !== '' && (
        <span className="field-hint">{hint}</span>
      )}
    </label>
  );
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
  return (
    <RadixTabs.Root value={value} onValueChange={(next) => onChange(next as V)}>
      <RadixTabs.List className="tabs">
        {tabs.map((tab) => (
          <RadixTabs.Trigger
            key={tab}
            value={tab}
            className={tab === value ? 'tab active' : 'tab'}
            {...(children === undefined && { 'aria-controls': undefined })}
          >
            {t(tab)}
          </RadixTabs.Trigger>
        ))}
      </RadixTabs.List>
      {children !== undefined && <RadixTabs.Content value={value}>{children}</RadixTabs.Content>}
    </RadixTabs.Root>
  );
}
