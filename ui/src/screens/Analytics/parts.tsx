import type { ReactNode } from 'react';
import { useLang } from '../../i18n';
import {
  CHART_HEIGHT,
  CHART_WIDTH,
  barHeights,
  change,
  formatCount,
  linePoints,
  positionChange,
} from './formats';

export const INDIGO = '#4f46e5';
export const AMBER = '#f59e0b';

export function ChangeBadge({
  current,
  previous,
  inverse,
}: {
  current: number | null | undefined;
  previous: number | null | undefined;
  inverse?: boolean;
}) {
  const shown = change(current, previous, inverse);
  if (!shown) return null;
  return <span className={`change-badge tone-${shown.tone}`}>{shown.text}</span>;
}

export function MetricCard({
  label,
  value,
  current,
  previous,
  inverse,
}: {
  label: string;
  value: ReactNode;
  current?: number | null;
  previous?: number | null;
  inverse?: boolean;
}) {
  return (
    <div className="card metric-card">
      <div className="metric-label">{label}</div>
      <div className="metric-value">
        {value}
        {current !== undefined && previous !== undefined && (
          <ChangeBadge current={current} previous={previous} inverse={inverse} />
        )}
      </div>
    </div>
  );
}

export function PositionChange({ change: value }: { change: number | null | undefined }) {
  const { t } = useLang();
  const shown = positionChange(value);
  return <span className={`tone-${shown.tone}`}>{shown.text ?? t('new')}</span>;
}

// Chart rows are report records; a chart reads one numeric field of each.
type Row = object;
const field = (row: Row, name: string) => (row as Record<string, unknown>)[name];

export function BarChart({
  rows,
  field: name,
  colour,
}: {
  rows: readonly Row[];
  field: string;
  colour: string;
}) {
  const values = rows.map((row) => Number(field(row, name) ?? 0) || 0);
  const heights = barHeights(values);
  return (
    <div className="report-bars">
      {rows.map((row, i) => (
        <div
          key={i}
          className="report-bar"
          title={`${String(field(row, 'date') ?? '')}: ${formatCount(values[i])}`}
          style={{ height: `${heights[i] * 100}%`, background: colour }}
        />
      ))}
    </div>
  );
}

export function LineChart({ rows, fields }: { rows: readonly Row[]; fields: [string, string][] }) {
  const lines = linePoints(
    rows as readonly Record<string, unknown>[],
    fields.map(([field]) => field),
  );
  return (
    <svg
      className="line-chart"
      viewBox={`0 0 ${CHART_WIDTH} ${CHART_HEIGHT}`}
      preserveAspectRatio="none"
      aria-hidden="true"
    >
      {lines.map((points, i) => (
        <polyline
          key={fields[i][0]}
          points={points.map(([x, y]) => `${x},${y}`).join(' ')}
          fill="none"
          stroke={fields[i][1]}
          strokeWidth={2}
          vectorEffect="non-scaling-stroke"
        />
      ))}
    </svg>
  );
}

// A report section: an upper-case title above its content.
export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="card report-section">
      <h2 className="report-title">{title}</h2>
      {children}
    </section>
  );
}

// Number columns are right-aligned.
export function ReportTable({
  columns,
  children,
}: {
  columns: [string, 'num'?][];
  children: ReactNode;
}) {
  return (
    <div className="report-table-box">
      <table className="report-table">
        <thead>
          <tr>
            {columns.map(([title, kind]) => (
              <th key={title} className={kind === 'num' ? 'num' : undefined}>
                {title}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>{children}</tbody>
      </table>
    </div>
  );
}
