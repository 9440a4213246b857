import { describe, expect, it } from 'vitest';
import { untranslated } from '../../testing/translated';
import { isPdf, shortPassage, toBase64 } from './files';
import { KIND_LABELS } from './LibraryScreen';

describe('library files', () => {
  it('shows 500 characters of a longer passage and marks the cut', () => {
    const long = 'a'.repeat(501);
    expect(shortPassage(long)).toBe(`${'a'.repeat(500)}…`);
    expect(shortPassage('a'.repeat(500))).toBe('a'.repeat(500));
    // Characters, not UTF-16 halves.
    expect(Array.from(shortPassage('😀'.repeat(501))).length).toBe(501);
  });

  it.each([
    ['guide.pdf', true],
    ['GUIDE.PDF', true],
    ['notes.pdf.txt', false],
    ['readme.md', false],
  ])('%s goes the PDF way: %s', (name, pdf) => {
    expect(isPdf(name)).toBe(pdf);
  });

  it('encodes bytes as standard Base64, also past one slice', () => {
    expect(toBase64(new Uint8Array([0, 255, 62, 63]))).toBe('AP8+Pw==');
    const big = new Uint8Array(0x8000 * 2 + 3).fill(65);
    expect(atob(toBase64(big)).length).toBe(big.length);
  });
});

describe('texts of the library', () => {
  it('translates the tabs', () => {
    expect(untranslated(Object.values(KIND_LABELS))).toEqual([]);
  });
});
