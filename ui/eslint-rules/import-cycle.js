// Modules import one another in one direction only: a circle makes what each finds of the
// other depend on which one loaded first, and ties folders meant to stand one above the other.
// What both ends of a circle share belongs in a module below both. Every relative import
// counts, types and later (dynamic) imports included.

import { existsSync, readFileSync, statSync } from 'node:fs';
import { dirname, relative, resolve } from 'node:path';
import tseslint from 'typescript-eslint';

// The file a relative specifier names, as the bundler finds it; null for a package.
function resolved(from, specifier) {
  if (!specifier.startsWith('./') && !specifier.startsWith('../')) return null;
  const base = resolve(dirname(from), specifier);
  for (const file of [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`])
    if (/\.tsx?$/.test(file) && existsSync(file) && statSync(file).isFile()) return file;
  return null;
}

// What a module imports from, with the node that says so: imports, re-exports and `import()`
// with a fixed text.
function specifiers(node, out = []) {
  if (node === null || typeof node !== 'object') return out;
  if (Array.isArray(node)) {
    for (const n of node) specifiers(n, out);
    return out;
  }
  const source =
    node.type === 'ImportDeclaration' ||
    node.type === 'ExportNamedDeclaration' ||
    node.type === 'ExportAllDeclaration' ||
    node.type === 'ImportExpression'
      ? node.source
      : null;
  if (source?.type === 'Literal' && typeof source.value === 'string')
    out.push({ specifier: source.value, node });
  for (const key of Object.keys(node))
    if (key !== 'parent' && key !== 'loc' && key !== 'range') specifiers(node[key], out);
  return out;
}

// Each file's imports, read again only when the file changed.
const read = new Map();
function importsOf(file) {
  const changed = statSync(file).mtimeMs;
  const known = read.get(file);
  if (known?.changed === changed) return known.files;
  let program = null;
  try {
    program = tseslint.parser.parseForESLint(readFileSync(file, 'utf8'), {
      sourceType: 'module',
      ecmaVersion: 'latest',
      ecmaFeatures: { jsx: file.endsWith('.tsx') },
    }).ast;
  } catch {
    // A file that does not parse is reported by its own lint.
  }
  const files = program === null ? [] : targets(file, specifiers(program.body));
  read.set(file, { changed, files });
  return files;
}

const targets = (file, list) => [
  ...new Set(list.map(({ specifier }) => resolved(file, specifier)).filter((f) => f !== null)),
];

// The way from `start` back to `home`, as files, or null when there is none.
function wayBack(start, home) {
  const before = new Map([[start, null]]);
  const next = [start];
  while (next.length > 0) {
    const file = next.shift();
    if (file === home) {
      const way = [];
      for (let f = file; f !== null; f = before.get(f)) way.unshift(f);
      return way;
    }
    for (const to of importsOf(file))
      if (!before.has(to)) {
        before.set(to, file);
        next.push(to);
      }
  }
  return null;
}

export default {
  meta: {
    type: 'problem',
    docs: { description: 'No module imports, however indirectly, a module that imports it' },
    messages: {
      cycle:
        'Import circle: {{way}}. Move what both need into a module below both, which neither ' +
        'end imports back',
    },
    schema: [],
  },
  create(context) {
    const home = context.filename;
    return {
      Program(program) {
        const seen = new Set();
        for (const { specifier, node } of specifiers(program.body)) {
          const start = resolved(home, specifier);
          if (start === null || seen.has(start)) continue;
          seen.add(start);
          const way = start === home ? [home] : wayBack(start, home);
          if (way === null) continue;
          const names = [home, ...way].map((f) => relative(dirname(home), f) || f);
          context.report({
            node,
            messageId: 'cycle',
            data: { way: names.join(' → ') },
          });
        }
      },
    };
  },
};
