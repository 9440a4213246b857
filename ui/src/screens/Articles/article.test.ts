import { describe, expect, it } from 'vitest';
import { checkLabel, fromLocalInput, isFuture, parseFaq, toLocalInput } from './article';

describe('the publish date', () => {
  it.each([
    ['an ISO time', '2026-03-05T13:07:00.000Z'],
    ['a store time', '2026-03-05 13:07:00'],
  ])('shows %s in local time and stores it back as UTC', (_name, stored) => {
    const local = toLocalInput(stored);
    expect(local).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/);
    expect(fromLocalInput(local)).toBe('2026-03-05T13:07:00.000Z');
  });

  it('turns an empty field into null and leaves no value for null', () => {
    expect(fromLocalInput('')).toBeNull();
    expect(toLocalInput(null)).toBe('');
    expect(toLocalInput('not a date')).toBe('');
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
