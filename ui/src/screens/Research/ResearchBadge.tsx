import { useLang } from '../../i18n';
import { CLUSTER_TYPE_COLOURS, STATUS_COLOURS, isRunningStatus } from './figures';

// A run's status or a cluster's type as a coloured pill; running statuses pulse.
export function ResearchBadge({ value, kind }: { value: string; kind: 'status' | 'type' }) {
  const { t } = useLang();
  const colour =
    kind === 'status' ? (STATUS_COLOURS[value] ?? 'grey') : (CLUSTER_TYPE_COLOURS[value] ?? 'blue');
  return (
    <span className={`pill pill-${colour} research-badge`}>
      {kind === 'status' && isRunningStatus(value) && (
        <span className="pulse-dot" aria-hidden="true" />
      )}
      {t(value)}
    </span>
  );
}
