// Numbers of the analytics views, in the form of the language shown.
import { addDays, fillDays, utcToday } from '../../components/charts';
import { formatNumber, roundedTo } from '../../frame/format';

type Figure = number | null | undefined;

export function formatCount(value: Figure): string {
  const n = value ?? 0;
  if (n >= 1_000_000) return `${formatNumber(n / 1_000_000, 1, 1)}M`;
  if (n >= 10_000) return `${formatNumber(n / 1_000, 1, 1)}K`;
  return formatNumber(n, 0);
}

export function fixed(value: Figure, decimals = 1): string {
  return value === null || value === undefined ? '—' : formatNumber(value, decimals, decimals);
}

export function formatMoney(value: Figure, currency: string | null | undefined): string {
  return `${currency ?? ''} ${formatNumber(value ?? 0, 2, 2)}`;
}

export type Tone = 'grey' | 'good' | 'bad';

// The change against the previous window, or null when there is nothing to compare with.
// Position and bounce rate are better when they go down (`inverse`).
export function change(
  current: Figure,
  previous: Figure,
  inverse = false,
): { text: string; tone: Tone } | null {
  if (previous === null || previous === undefined || previous === 0) return null;
  const exact = (((current ?? 0) - previous) / previous) * 100;
  if (!Number.isFinite(exact)) return null;
  // What is shown decides: a change that prints as 0.0 is no change.
  const pct = roundedTo(exact, 1);
  const tone: Tone = pct === 0 ? 'grey' : pct > 0 !== inverse ? 'good' : 'bad';
  return { text: `${pct > 0 ? '+' : ''}${formatNumber(pct, 1, 1)}%`, tone };
}

// A position change is the previous position minus the current one: up the list is good.
// Null means the article had no position before; its text is translated by the caller.
export function positionChange(value: Figure): { text: string | null; tone: Tone } {
  if (value === null || value === undefined) return { text: null, tone: 'grey' };
  // A change that prints as 0.0 is no change.
  const shown = roundedTo(value, 1);
  if (shown === 0) return { text: '–', tone: 'grey' };
  if (shown > 0) return { text: `▲ +${formatNumber(shown, 1, 1)}`, tone: 'good' };
  return { text: `▼ ${formatNumber(shown, 1, 1)}`, tone: 'bad' };
}

type Row = Record<string, unknown>;

// The rows of a report's window, one for every synced day: from `days` days ago up to yesterday
// (UTC, as the store keeps them), a day without a row as a row of only its date.
export function windowRows(rows: readonly object[], days: number, now = new Date()): Row[] {
  const today = utcToday(now);
  return fillDays(
    rows as readonly Row[],
    (row) => (typeof row.date === 'string' ? row.date : ''),
    addDays(today, -days),
    addDays(today, -1),
    (date): Row => ({ date }),
  );
}

// The revenue bar of the cluster table: its share of the table's largest revenue.
export function revenueShare(revenue: Figure, all: readonly Figure[]): number {
  const top = Math.max(1, ...all.map((v) => v ?? 0));
  return Math.max(0, (revenue ?? 0) / top);
}
