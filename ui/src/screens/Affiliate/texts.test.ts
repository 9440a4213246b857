import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { untranslated } from '../../testing/translated';

// The literal keys the screen sources hand to `t`, in either quote style.
function keysIn(dir: string): string[] {
  const keys = new Set<string>();
  for (const file of readdirSync(dir).filter((f) => /\.tsx?$/.test(f) && !f.includes('.test.'))) {
    const source = readFileSync(join(dir, file), 'utf8');
    for (const m of source.matchAll(/\bt\(\s*(?:'((?:\\.|[^'])*)'|"((?:\\.|[^"])*)")/g))
      keys.add((m[1] ?? m[2]).replace(/\\(.)/g, '$1'));
  }
  return [...keys];
}

describe('the affiliate and product page texts', () => {
  it.each(['Affiliate', 'Products'])('%s has every key in Dutch and Spanish', (folder) => {
    const keys = keysIn(join(process.cwd(), 'src', 'screens', folder));
    expect(keys.length).toBeGreaterThan(20);
    expect(untranslated(keys)).toEqual([]);
  });
});
