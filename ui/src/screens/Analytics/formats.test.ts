import { afterEach, describe, expect, it } from 'vitest';
import { showLang } from '../../i18n/translate';
import {
  change,
  fixed,
  formatCount,
  formatMoney,
  positionChange,
  revenueShare,
  windowRows,
} from './formats';

// Every figure in the form of the language shown: [value, English, Dutch, Spanish].
function inEach<A extends unknown[]>(shown: (...args: A) => unknown, args: A): unknown[] {
  return (['en', 'nl', 'es'] as const).map((lang) => {
    showLang(lang);
    return shown(...args);
  });
}

afterEach(() => showLang('en'));

describe('formatCount', () => {
  it.each([
    [null, '0', '0', '0'],
    [undefined, '0', '0', '0'],
    [0, '0', '0', '0'],
    [1234, '1,234', '1.234', '1234'],
    [9_999, '9,999', '9.999', '9999'],
    [10_000, '10.0K', '10,0K', '10,0K'],
    [12_345, '12.3K', '12,3K', '12,3K'],
    [999_999, '1,000.0K', '1.000,0K', '1000,0K'],
    [1_000_000, '1.0M', '1,0M', '1,0M'],
    [2_500_000, '2.5M', '2,5M', '2,5M'],
  ])('%s → %s, %s, %s', (value, en, nl, es) => {
    expect(inEach(formatCount, [value])).toEqual([en, nl, es]);
  });
});

describe('formatMoney and fixed', () => {
  it.each([
    [1234.5, 'EUR', 'EUR 1,234.50', 'EUR 1.234,50', 'EUR 1234,50'],
    [0.05, 'EUR', 'EUR 0.05', 'EUR 0,05', 'EUR 0,05'],
    [null, 'USD', 'USD 0.00', 'USD 0,00', 'USD 0,00'],
    [-12, 'EUR', 'EUR -12.00', 'EUR -12,00', 'EUR -12,00'],
  ])('%s %s → %s, %s, %s', (value, currency, en, nl, es) => {
    expect(inEach(formatMoney, [value, currency])).toEqual([en, nl, es]);
  });

  it.each([
    [null, 1, '—', '—', '—'],
    [8, 1, '8.0', '8,0', '8,0'],
    [3.14159, 2, '3.14', '3,14', '3,14'],
    [12.25, 0, '12', '12', '12'],
    [70.94, 1, '70.9', '70,9', '70,9'],
  ])('fixed %s with %s decimals → %s, %s, %s', (value, decimals, en, nl, es) => {
    expect(inEach(fixed, [value, decimals])).toEqual([en, nl, es]);
  });
});

describe('change against the previous window', () => {
  it.each([
    ['a previous total of 0 gives nothing', 50, 0, false, null],
    ['a missing previous total gives nothing', 50, null, false, null],
    ['a rise is good', 150, 100, false, { text: '+50.0%', tone: 'good' }],
    ['a fall is bad', 75, 100, false, { text: '-25.0%', tone: 'bad' }],
    ['no change is grey', 100, 100, false, { text: '0.0%', tone: 'grey' }],
    ['a rise that prints as 0.0 is no change', 100.04, 100, false, { text: '0.0%', tone: 'grey' }],
    ['a fall that prints as 0.0 is no change', 99.96, 100, false, { text: '0.0%', tone: 'grey' }],
    ['a position from 12.0 to 8.0 is good', 8, 12, true, { text: '-33.3%', tone: 'good' }],
    ['a rising bounce rate is bad', 60, 40, true, { text: '+50.0%', tone: 'bad' }],
  ] as const)('%s', (_name, current, previous, inverse, expected) => {
    expect(change(current, previous, inverse)).toEqual(expected);
  });

  it('writes the change in the form of the language shown', () => {
    expect(inEach(change, [8, 12, true])).toEqual([
      { text: '-33.3%', tone: 'good' },
      { text: '-33,3%', tone: 'good' },
      { text: '-33,3%', tone: 'good' },
    ]);
  });
});

describe('positionChange', () => {
  it.each([
    [null, null, null, 'grey'],
    [0, '–', '–', 'grey'],
    [-0.04, '–', '–', 'grey'],
    [0.04, '–', '–', 'grey'],
    [4, '▲ +4.0', '▲ +4,0', 'good'],
    [-2.25, '▼ -2.3', '▼ -2,3', 'bad'],
  ])('%s', (value, en, nl, tone) => {
    expect(inEach(positionChange, [value]).slice(0, 2)).toEqual([
      { text: en, tone },
      { text: nl, tone },
    ]);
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
