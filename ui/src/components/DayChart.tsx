import { useState } from 'react';
import { useLang } from '../i18n';
import './charts.css';
import {
  CHART_HEIGHT,
  CHART_WIDTH,
  axisValues,
  barHeights,
  dayLabel,
  facts,
  labelled,
  pointX,
  pointY,
  scaleOf,
} from './charts';

export interface DaySeries {
  label: string;
  values: readonly number[];
  colour: string;
}

// A chart of figures per day, drawn as bars (one series) or lines (several on one scale), with
// both axes named, a one-line summary for screen readers and a button that shows the figures as
// a table instead. `days` holds every day drawn, oldest first, one value of each series a day.
export function DayChart({
  kind,
  title,
  days,
  series,
  format = String,
  tooltip,
  leastBar = 0,
  label = dayLabel,
}: {
  kind: 'bar' | 'line';
  title: string;
  days: readonly string[];
  series: readonly DaySeries[];
  format?: (value: number) => string;
  // A bar's hover text (default: its day and value).
  tooltip?: (i: number) => string;
  // The smallest share of the height a bar takes, so that small values stay visible.
  leastBar?: number;
  label?: (day: string) => string;
}) {
  const { t } = useLang();
  const [asTable, setAsTable] = useState(false);
  const scale = scaleOf(series.map((s) => s.values));
  const n = days.length;
  const summary = series
    .map((s) => {
      const f = facts(days, s.values);
      return t('{label} from {from} to {to}: {total} in total, at most {max} on {day}.', {
        label: s.label,
        from: label(days[0] ?? ''),
        to: label(days[n - 1] ?? ''),
        total: format(f.total),
        max: format(f.max),
        day: label(f.maxDay),
      });
    })
    .join(' ');
  const shown = labelled(n);
  // Where day i sits across the drawing, as a share of its width.
  const across = (i: number) => (kind === 'bar' ? (i + 0.5) / n : pointX(i, n) / CHART_WIDTH);
  // Where a value sits down the drawing, as a share of its height.
  const down = (v: number) => (kind === 'bar' ? 1 - v / scale : pointY(v, scale) / CHART_HEIGHT);
  // An axis value is centred on its place, and pulled inside the axis at both ends.
  const shift = (axis: 'X' | 'Y', at: number) => `translate${axis}(-${at * 100}%)`;

  return (
    <div className="day-chart">
      <p className="visually-hidden">{summary}</p>
      <button
        type="button"
        className="link-button small day-chart-toggle"
        aria-pressed={asTable}
        onClick={() => setAsTable(!asTable)}
      >
        {t(asTable ? 'Show as chart' : 'Show as table')}
      </button>
      {asTable ? (
        // It scrolls when the days outgrow it: keyboard users reach it to scroll it.
        <div className="day-chart-table" tabIndex={0} role="region" aria-label={title}>
          <table className="report-table">
            <caption className="visually-hidden">{title}</caption>
            <thead>
              <tr>
                <th scope="col">{t('Date')}</th>
                {series.map((s) => (
                  <th key={s.label} scope="col" className="num">
                    {s.label}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {days.map((day, i) => (
                <tr key={day}>
                  <th scope="row">{label(day)}</th>
                  {series.map((s) => (
                    <td key={s.label} className="num">
                      {format(s.values[i] ?? 0)}
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      ) : (
        <div className="day-chart-plot" aria-hidden="true">
          <div className="day-chart-y">
            {/* Gives the axis the width of its widest value. */}
            <span className="day-chart-room">{format(scale)}</span>
            {axisValues(scale).map((v) => (
              <span key={v} style={{ top: `${down(v) * 100}%`, transform: shift('Y', down(v)) }}>
                {format(v)}
              </span>
            ))}
          </div>
          <svg
            className="day-chart-drawing"
            viewBox={`0 0 ${CHART_WIDTH} ${CHART_HEIGHT}`}
            preserveAspectRatio="none"
          >
            {kind === 'bar'
              ? barHeights(series[0]?.values ?? [], scale, leastBar).map((h, i) => {
                  const slot = CHART_WIDTH / n;
                  return (
                    <rect
                      key={days[i]}
                      x={i * slot + slot * 0.15}
                      width={slot * 0.7}
                      y={CHART_HEIGHT * (1 - h)}
                      height={CHART_HEIGHT * h}
                      // A style, not an attribute, so that a colour may be a CSS variable.
                      style={{ fill: series[0].colour }}
                    >
                      <title>
                        {tooltip ? tooltip(i) : `${days[i]}: ${format(series[0].values[i] ?? 0)}`}
                      </title>
                    </rect>
                  );
                })
              : series.map((s) => (
                  <polyline
                    key={s.label}
                    points={s.values.map((v, i) => `${pointX(i, n)},${pointY(v, scale)}`).join(' ')}
                    fill="none"
                    stroke={s.colour}
                    strokeWidth={2}
                    vectorEffect="non-scaling-stroke"
                  />
                ))}
          </svg>
          <div className="day-chart-x">
            {days.map((day, i) =>
              shown(i) ? (
                <span
                  key={day}
                  style={{ left: `${across(i) * 100}%`, transform: shift('X', across(i)) }}
                >
                  {label(day)}
                </span>
              ) : null,
            )}
          </div>
        </div>
      )}
    </div>
  );
}
