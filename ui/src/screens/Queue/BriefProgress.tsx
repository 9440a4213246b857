import { useEffect, useState } from 'react';
import { api } from '../../bridge';
import { useStored } from '../../frame';
import { useLang } from '../../i18n';
import { progressSummary } from './queue';

const POLL_MS = 1500;
// Until a run has logged its start the core does not say whether it is live: the brief is
// while it is being written.
const WRITING = new Set(['writing', 'rewriting']);

// The pipeline steps of one brief, asked again every 1.5 seconds while the brief is being
// written or rewritten. A failed call ends the polling until the brief or its status changes.
export function BriefProgress({
  briefId,
  status,
  compact,
}: {
  briefId: number;
  status: string;
  compact?: boolean;
}) {
  const { t } = useLang();
  // Each look is a load of its own; a failed one is not looked at again.
  const [look, setLook] = useState(0);
  const progress = useStored(() => api.briefProgress({ id: briefId }), [briefId, status, look]);
  const answer = progress.status === 'ready' ? progress.data : undefined;
  const live = answer !== undefined && (answer.live ?? WRITING.has(answer.status));
  useEffect(() => {
    if (!live) return;
    const timer = setTimeout(() => setLook((n) => n + 1), POLL_MS);
    return () => clearTimeout(timer);
  }, [live, answer]);

  const steps = progress.data?.steps ?? [];
  if (!compact) {
    if (steps.length === 0) return null;
    return (
      <ul className="progress-list">
        {steps.map((s, i) => (
          <li key={i}>
            <span className={`progress-dot state-${s.status}`} />
            <span className={s.status === 'waiting' ? 'muted' : ''}>{t(s.label)}</span>
            {s.note && <span className="muted small"> {s.note}</span>}
          </li>
        ))}
      </ul>
    );
  }
  if (steps.length === 0)
    return <div className="progress-compact small muted">{t('Starting…')}</div>;
  const { done, current } = progressSummary(steps);
  return (
    <div className="progress-compact small">
      <div>
        {done}/{steps.length}
        {current && (
          <>
            {' '}
            {current.status === 'running' ? '▶' : '✗'} {t(current.label)}
          </>
        )}
      </div>
      <div className="progress-bar">
        {steps.map((s, i) => (
          <span
            key={i}
            className={`progress-segment state-${s.status}`}
            title={`${t(s.label)} ${s.note}`.trimEnd()}
          />
        ))}
      </div>
    </div>
  );
}
