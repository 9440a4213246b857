import { describe, expect, it } from 'vitest';
import {
  canStart,
  languageChoices,
  nextSort,
  numberOrNull,
  pageCount,
  parseSeeds,
  scoreColour,
  segments,
  showScore,
} from './figures';

describe('seeds', () => {
  it('counts trimmed non-empty lines only', () => {
    const seeds = parseSeeds('a\n  b  \n\n   \nc\r\nd\ne\nf\n');
    expect(seeds).toEqual(['a', 'b', 'c', 'd', 'e', 'f']);
    expect(canStart(seeds, true, false)).toBe(false);
  });

  it.each([
    [['a'], true, false, true],
    [['a', 'b', 'c', 'd', 'e'], true, false, true],
    [[], true, false, false],
    [['a'], false, false, false],
    [['a'], true, true, false],
  ])('%j with a site %s and busy %s can start: %s', (seeds, site, busy, ok) => {
    expect(canStart(seeds, site, busy)).toBe(ok);
  });
});

describe('numbers', () => {
  it.each([
    [0, 50, 1],
    [50, 50, 1],
    [51, 50, 2],
    [150, 50, 3],
    [10, 0, 1],
  ])('%i keywords at page size %i make %i pages', (total, size, pages) => {
    expect(pageCount(total, size)).toBe(pages);
  });

  it.each([
    [72.456, 1, '72.5'],
    [72.5, 0, '73'],
    [3, 1, '3.0'],
    [null, 1, '—'],
    [undefined, 0, '—'],
  ])('%s with %i decimals reads %s', (value, decimals, text) => {
    expect(showScore(value, decimals)).toBe(text);
  });

  it.each([
    [null, 'grey'],
    [70, 'green'],
    [69.9, 'amber'],
    [50, 'amber'],
    [30, 'orange'],
    [29.9, 'red'],
    [0, 'red'],
  ])('score %s is %s', (value, colour) => {
    expect(scoreColour(value)).toBe(colour);
  });

  it('splits the distribution into shares of the non-empty buckets', () => {
    expect(segments({ excellent: 1, good: 0, average: 2, low: 1 })).toEqual([
      { bucket: 'excellent', colour: 'green', count: 1, share: 0.25 },
      { bucket: 'average', colour: 'orange', count: 2, share: 0.5 },
      { bucket: 'low', colour: 'red', count: 1, share: 0.25 },
    ]);
    expect(segments({ excellent: 0, good: 0, average: 0, low: 0 })).toEqual([]);
  });

  it('reads empty fields as null and others as numbers', () => {
    expect([numberOrNull(''), numberOrNull(' '), numberOrNull('4'), numberOrNull('0')]).toEqual([
      null,
      null,
      4,
      0,
    ]);
  });
});

describe('choices', () => {
  it('puts an unknown language first', () => {
    expect(languageChoices('ja').slice(0, 2)).toEqual(['ja', 'nl']);
    expect(languageChoices('de')[0]).toBe('nl');
  });

  it.each([
    [{ by: 'opportunity_score', dir: 'desc' as const }, 'opportunity_score', 'asc'],
    [{ by: 'opportunity_score', dir: 'asc' as const }, 'opportunity_score', 'desc'],
    [{ by: 'keyword', dir: 'asc' as const }, 'opportunity_score', 'desc'],
  ])('from %j a click on %s sorts %s', (current, column, dir) => {
    expect(nextSort(current, column)).toEqual({ by: column, dir });
  });
});
