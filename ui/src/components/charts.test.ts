import { describe, expect, it } from 'vitest';
import {
  addDays,
  axisValues,
  barHeights,
  facts,
  fillDays,
  labelled,
  pointX,
  pointY,
  scaleOf,
} from './charts';

describe('the days a chart draws', () => {
  const blank = (day: string) => ({ day, n: 0 });
  it.each([
    [
      'fills the gaps of the range',
      [{ day: '2026-03-03', n: 2 }],
      '2026-03-01',
      '2026-03-04',
      ['01:0', '02:0', '03:2', '04:0'],
    ],
    [
      'widens the range to rows outside it',
      [{ day: '2026-02-27', n: 1 }],
      '2026-03-01',
      '2026-03-01',
      ['27:1', '28:0', '01:0'],
    ],
    ['crosses a year and a leap day', [], '2027-12-31', '2028-01-01', ['31:0', '01:0']],
    [
      'reads a day with a time',
      [{ day: '2028-02-29 10:00:00', n: 5 }],
      '2028-02-28',
      '2028-03-01',
      ['28:0', '29:5', '01:0'],
    ],
    [
      'leaves out a row without a calendar day',
      [{ day: 'soon', n: 9 }],
      '2026-03-01',
      '2026-03-02',
      ['01:0', '02:0'],
    ],
  ])('%s', (_name, rows, first, last, shown) => {
    const filled = fillDays(rows, (r) => r.day, first, last, blank);
    expect(filled.map((r) => `${r.day.slice(8, 10)}:${r.n}`)).toEqual(shown);
  });

  it('moves days across months', () => {
    expect(addDays('2026-03-01', -1)).toBe('2026-02-28');
    expect(addDays('2026-12-31', 1)).toBe('2027-01-01');
  });
});

describe('chart geometry', () => {
  it('puts the only point of a one-day line in the middle, the top of the scale 3 units down', () => {
    expect(pointX(0, 1)).toBe(300);
    expect(pointY(20, scaleOf([[5], [20]]))).toBe(3);
    expect(pointY(5, 20)).toBe(120 - (5 / 20) * 114 - 3);
  });

  it('spreads points over the width on one shared scale of at least 1', () => {
    expect([0, 1, 2].map((i) => pointX(i, 3))).toEqual([0, 300, 600]);
    expect(
      scaleOf([
        [0, 40, 20],
        [10, 0, 5],
      ]),
    ).toBe(40);
    expect(scaleOf([[0, 0.5]])).toBe(1);
    expect(pointY(0, 1)).toBe(117);
  });

  it('keeps small bars visible only where asked', () => {
    expect(barHeights([0, 50, 100], 100, 0.02)).toEqual([0.02, 0.5, 1]);
    expect(barHeights([0, 2, 8], 8)).toEqual([0, 0.25, 1]);
  });

  it('names nought, the top and a whole middle on the vertical axis', () => {
    expect(axisValues(8)).toEqual([0, 4, 8]);
    expect(axisValues(1)).toEqual([0, 1]);
    expect(axisValues(7)).toEqual([0, 7]);
  });

  it('names at most about eight days under the axis', () => {
    const shown = (n: number) => Array.from({ length: n }, (_, i) => i).filter(labelled(n));
    expect(shown(7)).toEqual([0, 1, 2, 3, 4, 5, 6]);
    expect(shown(30)).toEqual([0, 4, 8, 12, 16, 20, 24, 28]);
    expect(shown(91).length).toBe(8);
  });

  it('finds the total and the first highest day', () => {
    expect(facts(['a', 'b', 'c'], [1, 3, 3])).toEqual({ total: 7, max: 3, maxDay: 'b' });
    expect(facts(['a', 'b'], [0, 0])).toEqual({ total: 0, max: 0, maxDay: 'a' });
  });
});
