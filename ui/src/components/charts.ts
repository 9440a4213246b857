// The arithmetic of the day charts: which days they draw, where bars and points lie on a drawing
// 600 units wide and 120 high, and which values the axes name.

export const CHART_WIDTH = 600;
export const CHART_HEIGHT = 120;

const DAY = /^\d{4}-\d{2}-\d{2}$/;

// A calendar day ("2026-03-05") moved by n days.
export function addDays(day: string, n: number): string {
  const date = new Date(`${day}T00:00:00Z`);
  date.setUTCDate(date.getUTCDate() + n);
  return date.toISOString().slice(0, 10);
}

// Today as the store writes it (UTC).
export function utcToday(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

// One row for every day from `first` to `last` (widened to the rows' own days), the rows' own
// where they have one and `blank` where they have none, oldest first. Rows whose day is not a
// calendar day have no place on the axis and are left out.
export function fillDays<T>(
  rows: readonly T[],
  dayOf: (row: T) => string,
  first: string,
  last: string,
  blank: (day: string) => T,
): T[] {
  const byDay = new Map<string, T>();
  for (const row of rows) {
    const day = dayOf(row).slice(0, 10);
    if (DAY.test(day)) byDay.set(day, row);
  }
  const known = [...byDay.keys()].sort();
  const from = known.length > 0 && known[0] < first ? known[0] : first;
  const to = known.length > 0 && known[known.length - 1] > last ? known[known.length - 1] : last;
  const out: T[] = [];
  for (let day = from; day <= to; day = addDays(day, 1)) out.push(byDay.get(day) ?? blank(day));
  return out;
}

// "2026-03-05" → "03-05".
export function dayLabel(day: string): string {
  return day.length >= 10 ? day.slice(5, 10) : day;
}

// The top of the vertical scale: the largest value of any series, at least 1.
export function scaleOf(series: readonly (readonly number[])[]): number {
  return Math.max(1, ...series.flat());
}

// The values the vertical axis names: nought, the top and, when it is whole, the middle.
export function axisValues(scale: number): number[] {
  return Number.isInteger(scale / 2) ? [0, scale / 2, scale] : [0, scale];
}

// Bar heights as fractions of the scale; `least` keeps a small value visible.
export function barHeights(values: readonly number[], scale: number, least = 0): number[] {
  return values.map((v) => (v > 0 || least > 0 ? Math.max(least, v / scale) : 0));
}

// The horizontal place of point i of n on the line chart: spread over the width, a single point
// in the middle.
export function pointX(i: number, n: number): number {
  return n === 1 ? CHART_WIDTH / 2 : (i / (n - 1)) * CHART_WIDTH;
}

// The height of a value on the line chart: 3 units of room above the top and below nought.
export function pointY(value: number, scale: number): number {
  return CHART_HEIGHT - (value / scale) * 114 - 3;
}

// Which points name their day under the axis: about eight at most, evenly spaced.
export function labelled(n: number): (i: number) => boolean {
  const every = Math.max(1, Math.ceil(n / 8));
  return (i) => i % every === 0;
}

export interface SeriesFacts {
  total: number;
  max: number;
  maxDay: string;
}

// A series' total and its highest day (the first of equal ones), for the text summary.
export function facts(days: readonly string[], values: readonly number[]): SeriesFacts {
  let max = 0;
  let maxDay = days[0] ?? '';
  values.forEach((v, i) => {
    if (v > max) {
      max = v;
      maxDay = days[i];
    }
  });
  return { total: values.reduce((sum, v) => sum + v, 0), max, maxDay };
}
