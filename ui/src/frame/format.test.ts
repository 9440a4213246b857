import { describe, expect, it } from 'vitest';
import {
  formatDateTime,
  formatNumber,
  formatPrice,
  languageName,
  parseJsonOr,
  splitLines,
} from './format';

// The tests run with TZ=Europe/Amsterdam (vite.config.ts), one hour ahead of UTC in winter
// and two in summer.
describe('formatDateTime', () => {
  it.each([
    ['a store timestamp, read as UTC', '2024-03-05 14:07:00', '5 mrt 2024, 15:07'],
    ['a store timestamp in summer time', '2024-07-01 23:30:00', '2 jul 2024, 01:30'],
    ['a time with a zone', '2024-12-31T23:59:59+00:00', '1 jan 2025, 00:59'],
    ['a time in UTC', '2024-03-05T14:07:00Z', '5 mrt 2024, 15:07'],
    ['an empty text', '', '—'],
    ['nothing', null, '—'],
    ['missing', undefined, '—'],
    ['words', 'yesterday', '—'],
    ['a number only', '2', '—'],
    ['an impossible date', '2024-13-45 10:00:00', '—'],
  ])('%s', (_name, value, text) => {
    expect(formatDateTime(value)).toBe(text);
  });
});

describe('splitLines', () => {
  it.each([
    ['trims lines and drops empty ones', ' a \r\n\n  b\n', ['a', 'b']],
    ['blank lines only', '\n   \n\t\n', []],
    ['nothing', null, []],
  ])('%s', (_name, text, lines) => {
    expect(splitLines(text)).toEqual(lines);
  });
});

describe('parseJsonOr', () => {
  it.each([
    ['valid JSON', '{"a":[1,2]}', undefined, { a: [1, 2] }],
    ['an unclosed bracket gives an empty object', '{"a":[1,2}', undefined, {}],
    ['an empty text gives the default', '', [], []],
    ['nothing gives the default', null, 'x', 'x'],
    ['a JSON scalar', '42', {}, 42],
  ])('%s', (_name, text, fallback, value) => {
    expect(parseJsonOr(text, fallback)).toEqual(value);
  });
});

describe('languageName', () => {
  it.each([
    ['nl', 'en', 'Dutch'],
    ['nl', 'nl', 'Nederlands'],
    ['nl', 'es', 'Neerlandés'],
    ['de', 'es', 'Alemán'],
    ['xx', 'nl', 'Fallback'],
    ['not a tag', 'en', 'Fallback'],
  ] as const)('%s in %s is %s', (code, lang, name) => {
    expect(languageName(code, lang, 'Fallback')).toBe(name);
  });
});

describe('formatPrice', () => {
  it.each([
    ['en', 'EUR 1,234.50'],
    ['nl', 'EUR 1.234,50'],
    ['es', 'EUR 1234,50'],
  ] as const)('in %s: %s', (lang, text) => {
    expect(formatPrice(1234.5, 'EUR', lang)).toBe(text);
  });
});

// [value, most and least decimals, English, Dutch, Spanish]
describe('formatNumber', () => {
  it.each([
    ['a score', 70.94, 1, 0, '70.9', '70,9', '70,9'],
    ['a whole score', 78, 1, 0, '78', '78', '78'],
    ['fixed decimals', 8, 1, 1, '8.0', '8,0', '8,0'],
    ['thousands', 1234.5, 2, 2, '1,234.50', '1.234,50', '1234,50'],
    ['a negative change', -2.25, 1, 1, '-2.3', '-2,3', '-2,3'],
    ['minus zero', -0, 1, 1, '0.0', '0,0', '0,0'],
    ['a small negative that rounds to zero', -0.04, 1, 1, '0.0', '0,0', '0,0'],
    ['a small negative, no decimals', -0.4, 0, 0, '0', '0', '0'],
    ['a small negative that rounds away from zero', -0.05, 1, 1, '-0.1', '-0,1', '-0,1'],
  ])('%s', (_name, value, most, least, en, nl, es) => {
    expect(
      (['en', 'nl', 'es'] as const).map((lang) => formatNumber(value, most, least, lang)),
    ).toEqual([en, nl, es]);
  });
});
