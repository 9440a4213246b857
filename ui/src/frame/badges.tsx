import { useLang } from '../i18n';

const STATUS_COLOURS: Record<string, string> = {
  pending: 'grey',
  draft: 'grey',
  writing: 'amber',
  quality_check: 'amber',
  rewriting: 'amber',
  generating: 'amber',
  suggesting: 'amber',
  expanding: 'amber',
  done: 'green',
  generated: 'green',
  published: 'green',
  pending_approval: 'orange',
  approved: 'blue',
  rejected: 'red',
  failed: 'red',
  suggestions_ready: 'indigo',
  ready: 'indigo',
  scheduled: 'indigo',
  wp_draft: 'sky',
};

export function statusColour(status: string): string {
  return STATUS_COLOURS[status] ?? 'grey';
}

export function StatusBadge({ status }: { status: string }) {
  const { t } = useLang();
  return (
    <span className={`pill pill-${statusColour(status)}`}>{t(status.replace(/_/g, ' '))}</span>
  );
}

// The colour follows the unrounded score: 79.6 shows 80 on amber.
export function scoreColour(score: number): string {
  if (score >= 80) return 'green';
  if (score >= 60) return 'amber';
  return 'red';
}

export function ScoreBadge({
  score,
  failed,
}: {
  score: number | null | undefined;
  failed?: number | null;
}) {
  const { t, tn } = useLang();
  if (score === null || score === undefined) return null;
  const n = failed ?? 0;
  const tip =
    n !== 0
      ? tn(n, '{n} check below the threshold', '{n} checks below the threshold')
      : t('All checks passed');
  return (
    <span className={`pill pill-${scoreColour(score)}`} title={tip}>
      {Math.round(score)}
      {n !== 0 && ` · ${n}✗`}
    </span>
  );
}
