// Numbers of the analytics views. Counts and amounts are written the Dutch way whatever
// the interface language; the other figures keep a decimal point.

const counts = new Intl.NumberFormat('nl-NL');
const amounts = new Intl.NumberFormat('nl-NL', {
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});

type Figure = number | null | undefined;

export function formatCount(value: Figure): string {
  const n = value ?? 0;
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`;
  if (n >= 10_000) return `${(n / 1_000).toFixed(1)}K`;
  return counts.format(n);
}

export function fixed(value: Figure, decimals = 1): string {
  return value === null || value === undefined ? '—' : value.toFixed(decimals);
}

export function formatMoney(value: Figure, currency: string | null | undefined): string {
  return `${currency ?? ''} ${amounts.format(value ?? 0)}`;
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
  const pct = (((current ?? 0) - previous) / previous) * 100;
  if (!Number.isFinite(pct)) return null;
  const tone: Tone = pct === 0 ? 'grey' : pct > 0 !== inverse ? 'good' : 'bad';
  return { text: `${pct > 0 ? '+' : ''}${pct.toFixed(1)}%`, tone };
}

// A position change is the previous position minus the current one: up the list is good.
// Null means the article had no position before; its text is translated by the caller.
export function positionChange(value: Figure): { text: string | null; tone: Tone } {
  if (value === null || value === undefined) return { text: null, tone: 'grey' };
  if (value === 0) return { text: '–', tone: 'grey' };
  if (value > 0) return { text: `▲ +${value.toFixed(1)}`, tone: 'good' };
  return { text: `▼ ${value.toFixed(1)}`, tone: 'bad' };
}

// Bar heights as fractions of the tallest value (at least 1); a bar never vanishes.
export function barHeights(values: readonly Figure[]): number[] {
  const top = Math.max(1, ...values.map((v) => v ?? 0));
  return values.map((v) => Math.max(0.02, (v ?? 0) / top));
}

export const CHART_WIDTH = 600;
export const CHART_HEIGHT = 120;

// The points of each field's line on a 600 × 120 drawing, all on one vertical scale.
export function linePoints(
  rows: readonly Record<string, unknown>[],
  fields: readonly string[],
): [number, number][][] {
  const value = (row: Record<string, unknown>, field: string) => Number(row[field] ?? 0) || 0;
  const scale = Math.max(1, ...rows.flatMap((row) => fields.map((f) => value(row, f))));
  const x = (i: number) =>
    rows.length === 1 ? CHART_WIDTH / 2 : (i / (rows.length - 1)) * CHART_WIDTH;
  return fields.map((field) =>
    rows.map((row, i): [number, number] => [
      x(i),
      CHART_HEIGHT - (value(row, field) / scale) * 114 - 3,
    ]),
  );
}

// The revenue bar of the cluster table: its share of the table's largest revenue.
export function revenueShare(revenue: Figure, all: readonly Figure[]): number {
  const top = Math.max(1, ...all.map((v) => v ?? 0));
  return Math.max(0, (revenue ?? 0) / top);
}
