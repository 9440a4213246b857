import { useEffect, useState } from 'react';
import { api, type BriefProgressResult } from '../../bridge';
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
  const [progress, setProgress] = useState<BriefProgressResult | null>(null);

  useEffect(() => {
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const ask = () => {
      api.briefProgress({ id: briefId }).then(
        (result) => {
          if (stopped) return;
          setProgress(result);
          if (result.live ?? WRITING.has(result.status)) timer = setTimeout(ask, POLL_MS);
        },
        () => {},
      );
    };
    ask();
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [briefId, status]);

  const steps = progress?.steps ?? [];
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
