import { describe, expect, it } from 'vitest';
import { CalendarDateTime } from '@internationalized/date';
import {
  checkLabel,
  fromLocalValue,
  isFuture,
  parseFaq,
  toLocalValue,
  translationTargets,
} from './article';

// The tests run in Europe/Amsterdam (vite.config.ts); the zone is given as the field gives it.
const ZONE = 'Europe/Amsterdam';

describe('the publish date', () => {
  it.each([
    ['an ISO time', '2026-03-05T13:07:00.000Z'],
    ['a store time', '2026-03-05 13:07:00'],
  ])('shows %s in local time and stores it back as UTC', (_name, stored) => {
    const local = toLocalValue(stored, ZONE);
    expect(local?.toString()).toBe('2026-03-05T14:07:00');
    expect(fromLocalValue(local, ZONE)).toBe('2026-03-05T13:07:00.000Z');
  });

  it('turns an empty field into null and leaves no value for null', () => {
    expect(fromLocalValue(null, ZONE)).toBeNull();
    expect(toLocalValue(null, ZONE)).toBeNull();
    expect(toLocalValue('not a date', ZONE)).toBeNull();
  });

  it('keeps a year that is still being typed', () => {
    const typing = new CalendarDateTime(2, 1, 1, 8, 0);
    const stored = fromLocalValue(typing, ZONE);
    expect(toLocalValue(stored, ZONE)?.toString()).toBe('0002-01-01T08:00:00');
  });

  it.each([
    ['2026-03-05T13:08:00.000Z', true],
    ['2026-03-05T13:06:00.000Z', false],
    ['2026-03-05 13:08:00', true],
    [null, false],
    ['', false],
  ])('%s lies in the future: %s', (at, future) => {
    expect(isFuture(at, new Date('2026-03-05T13:07:00Z'))).toBe(future);
  });
});

describe('the rest of the form', () => {
  it('reads FAQ items and forgives broken text', () => {
    expect(parseFaq('[{"question":"Q?","answer":"A."}]')).toEqual([
      { question: 'Q?', answer: 'A.' },
    ]);
    expect(parseFaq('{')).toEqual([]);
    expect(parseFaq(null)).toEqual([]);
  });

  it('names a check by its type', () => {
    expect(checkLabel('tone_of_voice')).toBe('tone of voice');
  });
});

describe('the language versions an article is translated into', () => {
  const site = (settings: unknown) => ({ language: 'nl', settings });
  it.each([
    ['no settings', site(null), 0],
    ['settings that are no JSON', site('{'), 0],
    ['no language versions', site('{"platform":"wordpress"}'), 0],
    ['an empty list', site('{"language_versions":[]}'), 0],
    ['a list that is no list', site('{"language_versions":{"language":"de"}}'), 0],
    [
      "the site's own language and an entry without one",
      site('{"language_versions":[{"language":"nl"},{"url":"https://x.test"}]}'),
      0,
    ],
    [
      'two versions beside the own language',
      site('{"language_versions":[{"language":"de"},{"language":"nl"},{"language":"fr"}]}'),
      2,
    ],
    ['settings already read', site({ language_versions: [{ language: 'de' }] }), 1],
  ])('%s', (_name, s, n) => {
    expect(translationTargets(s)).toBe(n);
  });
});
