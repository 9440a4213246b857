import type { ReactNode } from 'react';
import { useLang } from '../../i18n';
import { DayChart } from '../../components';
import { change, formatCount, positionChange, windowRows } from './formats';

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

// Chart rows are report records with a `date`; a chart reads numeric fields of each, and draws
// every day of the window, a day without a row at 0.
type Row = object;
const field = (row: Row, name: string) => Number((row as Record<string, unknown>)[name] ?? 0) || 0;

export function BarChart({
  rows,
  field: name,
  colour,
  label,
  title,
  days,
}: {
  rows: readonly Row[];
  field: string;
  colour: string;
  label: string;
  title: string;
  days: number;
}) {
  const filled = windowRows(rows, days);
  return (
    <DayChart
      kind="bar"
      title={title}
      days={filled.map((row) => String(row.date))}
      series={[{ label, values: filled.map((row) => field(row, name)), colour }]}
      format={formatCount}
      leastBar={0.02}
    />
  );
}

export function LineChart({
  rows,
  fields,
  title,
  days,
}: {
  rows: readonly Row[];
  // Each line's field, colour and label.
  fields: [string, string, string][];
  title: string;
  days: number;
}) {
  const filled = windowRows(rows, days);
  return (
    <DayChart
      kind="line"
      title={title}
      days={filled.map((row) => String(row.date))}
      series={fields.map(([name, colour, label]) => ({
        label,
        colour,
        values: filled.map((row) => field(row, name)),
      }))}
      format={formatCount}
    />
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
