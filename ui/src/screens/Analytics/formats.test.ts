import { describe, expect, it } from 'vitest';
import {
  barHeights,
  change,
  fixed,
  formatCount,
  formatMoney,
  linePoints,
  positionChange,
  revenueShare,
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
  it('puts the only point of a one-day trend in the middle', () => {
    const [clicks, impressions] = linePoints(
      [{ clicks: 5, impressions: 20 }],
      ['clicks', 'impressions'],
    );
    expect(clicks).toEqual([[300, 120 - (5 / 20) * 114 - 3]]);
    expect(impressions).toEqual([[300, 3]]);
  });

  it('spreads the points over the width on one shared scale', () => {
    const rows = [
      { clicks: 0, impressions: 10 },
      { clicks: 40, impressions: 0 },
      { clicks: 20, impressions: 5 },
    ];
    const [clicks, impressions] = linePoints(rows, ['clicks', 'impressions']);
    expect(clicks.map(([x]) => x)).toEqual([0, 300, 600]);
    expect(clicks.map(([, y]) => y)).toEqual([117, 3, 60]);
    expect(impressions.map(([, y]) => y)).toEqual([117 - 28.5, 117, 117 - 14.25]);
  });

  it('keeps a scale of at least 1 for an empty trend', () => {
    expect(linePoints([{ clicks: 0 }, { clicks: 0.5 }], ['clicks'])[0]).toEqual([
      [0, 117],
      [600, 60],
    ]);
  });

  it('gives every bar at least 2% of the height', () => {
    expect(barHeights([0, 50, 100, null])).toEqual([0.02, 0.5, 1, 0.02]);
    expect(barHeights([0, 0])).toEqual([0.02, 0.02]);
  });

  it('measures revenue against the largest one', () => {
    expect(revenueShare(25, [25, 100])).toBe(0.25);
    expect(revenueShare(0, [0, 0])).toBe(0);
  });
});
