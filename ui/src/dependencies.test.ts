import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

// Every run-time dependency is there because the front-end imports it.
describe('the dependencies', () => {
  it('are each imported by a file of the front-end', () => {
    const root = join(__dirname, '..');
    const { dependencies } = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8')) as {
      dependencies: Record<string, string>;
    };
    const sources = (readdirSync(__dirname, { recursive: true }) as string[])
      .filter((f) => /\.tsx?$/.test(f) && !/\.test\.tsx?$/.test(f))
      .map((f) => readFileSync(join(__dirname, f), 'utf8'))
      .join('\n');
    const unused = Object.keys(dependencies).filter(
      (name) => !new RegExp(`(from|import) '${name}(/[^']*)?'`).test(sources),
    );
    expect(unused).toEqual([]);
  });
});
