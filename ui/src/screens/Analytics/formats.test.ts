import { describe, expect, it } from 'vitest';
import {
  change,
  fixed,
  formatCount,
  formatMoney,
  positionChange,
  revenueShare,
  windowRows,
} from './formats';

describe('formatCount', () => {
  it.each([
    [null, '0'],
    [undefined, '0'],
    [0, '0'],
    [1234, '1.234'],
    [9_999, '9.999'],
    [10_000, '10.0K'],
    [12_345, '12.3K'],
    [999_999, '1000.0K'],
    [1_000_000, '1.0M'],
    [2_500_000, '2.5M'],
  ])('%s → %s', (value, text) => {
    expect(formatCount(value)).toBe(text);
  });
});

describe('formatMoney and fixed', () => {
  it.each([
    [1234.5, 'EUR', 'EUR 1.234,50'],
    [0.05, 'EUR', 'EUR 0,05'],
    [null, 'USD', 'USD 0,00'],
    [-12, 'EUR', 'EUR -12,00'],
  ])('%s %s → %s', (value, currency, text) => {
    expect(formatMoney(value, currency)).toBe(text);
  });

  it.each([
    [null, 1, '—'],
    [8, 1, '8.0'],
    [3.14159, 2, '3.14'],
    [12.25, 0, '12'],
  ])('fixed %s with %s decimals → %s', (value, decimals, text) => {
    expect(fixed(value, decimals)).toBe(text);
  });
});

describe('change against the previous window', () => {
  it.each([
    ['a previous total of 0 gives nothing', 50, 0, false, null],
    ['a missing previous total gives nothing', 50, null, false, null],
    ['a rise is good', 150, 100, false, { text: '+50.0%', tone: 'good' }],
    ['a fall is bad', 75, 100, false, { text: '-25.0%', tone: 'bad' }],
    ['no change is grey', 100, 100, false, { text: '0.0%', tone: 'grey' }],
    ['a position from 12.0 to 8.0 is good', 8, 12, true, { text: '-33.3%', tone: 'good' }],
    ['a rising bounce rate is bad', 60, 40, true, { text: '+50.0%', tone: 'bad' }],
  ] as const)('%s', (_name, current, previous, inverse, expected) => {
    expect(change(current, previous, inverse)).toEqual(expected);
  });
});

describe('positionChange', () => {
  it.each([
    [null, null, 'grey'],
    [0, '–', 'grey'],
    [4, '▲ +4.0', 'good'],
    [-2.25, '▼ -2.3', 'bad'],
  ])('%s', (value, text, tone) => {
    expect(positionChange(value)).toEqual({ text, tone });
  });
});

describe('the charts', () => {
  it('draws every synced day of the window, up to yesterday, a missing day as its date alone', () => {
    const rows = windowRows(
      [
        { date: '2026-03-12', pageviews: 4 },
        { date: '2026-03-10', pageviews: 7 },
      ],
      7,
      new Date('2026-03-14T09:00:00Z'),
    );
    expect(rows).toEqual([
      { date: '2026-03-07' },
      { date: '2026-03-08' },
      { date: '2026-03-09' },
      { date: '2026-03-10', pageviews: 7 },
      { date: '2026-03-11' },
      { date: '2026-03-12', pageviews: 4 },
      { date: '2026-03-13' },
    ]);
  });

  it('measures revenue against the largest one', () => {
    expect(revenueShare(25, [25, 100])).toBe(0.25);
    expect(revenueShare(0, [0, 0])).toBe(0);
  });
});
