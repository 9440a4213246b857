import { Check, Copy } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { ActionButton, ActionNotice, type Action } from '../../frame';
import { useLang } from '../../i18n';

export function GuideStep({
  number,
  title,
  children,
}: {
  number: number;
  title: string;
  children: ReactNode;
}) {
  return (
    <section className="guide-step">
      <div className="guide-step-head">
        <span className="step-number">{number}</span>
        <strong>{title}</strong>
      </div>
      <div className="guide-step-body">{children}</div>
    </section>
  );
}

export function CodeBlock({ text }: { text: string }) {
  const { t } = useLang();
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = () => {
    // A refused clipboard leaves nothing to report.
    navigator.clipboard?.writeText(text).then(
      () => setCopied(true),
      () => {},
    );
  };
  return (
    <div className="code-block">
      <button type="button" className="code-copy" onClick={copy}>
        {copied ? <Check size={13} aria-hidden /> : <Copy size={13} aria-hidden />}
        {copied ? t('Copied') : t('Copy')}
      </button>
      {/* A long line scrolls sideways; the keyboard reaches the block to scroll it. */}
      <pre className="mono" tabIndex={0} role="region" aria-label={t('Code')}>
        {text}
      </pre>
    </div>
  );
}

// One download's button, its last result and, while it is the download last pressed, its
// failure or lateness.
export function DownloadButton({
  label,
  action,
  acted,
  result,
  onPress,
}: {
  label: string;
  action: Pick<Action<never, unknown>, 'busy' | 'notice'>;
  acted: boolean;
  result: string;
  onPress: () => void;
}) {
  return (
    <div>
      <div className="row download-row">
        <ActionButton
          action={action}
          busy={action.busy && acted}
          className="button primary"
          onClick={onPress}
        >
          {label}
        </ActionButton>
        {result !== '' && <span className="small selectable">{result}</span>}
      </div>
      <ActionNotice action={action} shown={acted} />
    </div>
  );
}

export function Callout({ tone, children }: { tone: 'warn' | 'info'; children: ReactNode }) {
  return <div className={tone === 'warn' ? 'callout callout-warn' : 'info-box'}>{children}</div>;
}

export function ValueRow({ label, value }: { label: string; value: string }) {
  return (
    <div className="value-row">
      <span className="value-label">{label}</span>
      <code className="mono selectable">{value}</code>
    </div>
  );
}
