import { ESLint, Linter } from 'eslint';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import tseslint from 'typescript-eslint';
import { describe, expect, it } from 'vitest';
import bridgeThroughHooks from '../eslint-rules/bridge-through-hooks.js';
import formPattern from '../eslint-rules/form-pattern.js';
import importCycle from '../eslint-rules/import-cycle.js';
import noForcedPress from '../eslint-rules/no-forced-press.js';
import waitInExpect from '../eslint-rules/wait-in-expect.js';

const head = "import { api, call, bridge, type Site } from '../../bridge';\n";

// Each row: screen code, and whether the rule lets it reach the core.
const rows: [string, string, boolean][] = [
  ['a load', 'const [s] = useLiveData(api.listSites, []);', true],
  ['a scoped load', 'useScopedData((id) => api.listTopics({ siteId: id }), [], 1);', true],
  ['a form', 'useForm(() => api.getSettings(), []);', true],
  ['a stored record', 'useStored(() => call("get_brief", {}), []);', true],
  ['an action', 'const del = useAction((id: number) => api.deleteCategory({ id }));', true],
  [
    'a window',
    'const w = <Opening loader={() => api.getBrief({ id: 1 })}>{() => null}</Opening>;',
    true,
  ],
  ['only a type', 'let s: Site | null = null;', true],
  ['a click', 'const b = <button onClick={() => void api.deleteCategory({ id: 1 })} />;', false],
  ['a helper', 'async function save() { await api.saveSettings({ values: {} }); }', false],
  ['a loader kept aside', 'const load = () => api.listSites(); useLiveData(load, []);', false],
  ['a hook argument other than the sender', 'useLiveData(() => null, [api]);', false],
  ['the raw channel', 'void bridge().invoke("list_sites", {});', false],
  [
    'a window prop other than loader',
    '<Opening title={api.listSites.name} loader={() => null} />;',
    false,
  ],
  [
    'a chain and a batch awaited inside a sender',
    'useAction((ids: number[]) => Promise.all(ids.map((id) => api.deleteCategory({ id }))).then(() => call("list_sites", {})));',
    true,
  ],
  ['a re-export of a type', "export type { Site } from '../../bridge';", true],
  ['a re-export under another name', "export { api as core } from '../../bridge';", false],
  ['a re-export of everything', "export * from '../../bridge';", false],
  [
    'a dynamic import',
    "useAction(async () => (await import('../../bridge')).api.listSites());",
    false,
  ],
  [
    'a timer set up inside a sender',
    'useAction(async () => { setTimeout(() => void api.listSites(), 10); });',
    false,
  ],
  [
    'a listener set up inside a sender',
    'useLiveData(() => { addEventListener("focus", () => void call("list_sites", {})); return api.listSites(); }, []);',
    false,
  ],
  [
    'a handler kept aside inside a sender',
    'useAction(async () => { const again = () => api.listSites(); document.onvisibilitychange = again; });',
    false,
  ],
];

describe('screen code reaches the core only through the hooks', () => {
  const linter = new Linter();
  const config = [
    {
      files: ['**/*.tsx'],
      languageOptions: {
        parser: tseslint.parser,
        parserOptions: { ecmaFeatures: { jsx: true } },
      },
      plugins: { quillory: { rules: { 'bridge-through-hooks': bridgeThroughHooks } } },
      rules: { 'quillory/bridge-through-hooks': 'error' },
    },
  ] as Linter.Config[];

  it.each(rows)('%s', (_, code, allowed) => {
    const messages = linter.verify(head + code, config, 'src/screens/X/X.tsx');
    expect(messages.map((m) => m.message).join('\n')).toSatisfy(
      (text: string) => (text === '') === allowed,
    );
  });

  // The project's own configuration: every folder but the bridge and the hooks' own files.
  // One linter for the rows, so the type information is built once.
  let linted: ESLint | null = null;
  const projectLint = () => (linted ??= new ESLint({ cwd: join(__dirname, '..') }));
  it.each([
    ['a screen', 'screens/Categories/CategoriesScreen.tsx', true],
    ['a frame module', 'frame/Sidebar.tsx', true],
    ['a shared component', 'components/Switch.tsx', true],
    ["the updater's hook", 'frame/updater.ts', false],
  ])(
    'the project lint of %s that calls the bridge on a press',
    async (_, path, flagged) => {
      const file = join(__dirname, path);
      const source =
        "import { bridge as door } from '../bridge';\nexport const probe = () => door();\n" +
        readFileSync(file, 'utf8');
      const [result] = await projectLint().lintText(source, { filePath: file });
      expect(result.messages.map((m) => m.ruleId).includes('quillory/bridge-through-hooks')).toBe(
        flagged,
      );
    },
    // The first row builds the project's type information: minutes on a busy machine.
    600_000,
  );
});

// Each row: an assertion or a press in a browser test, and whether the rules let it stand.
const waits: [string, string, boolean][] = [
  ['a visibility read once', 'expect(await notice.isVisible()).toBe(true);', false],
  ['a count read once', 'expect(await page.getByText("Saved").count()).toBe(0);', false],
  ['a field read once', "expect(await page.getByLabel('Name').inputValue()).toBe('');", false],
  [
    'an attribute read once',
    "expect(await tab.getAttribute('aria-selected')).toBe('true');",
    false,
  ],
  ['a page script run once', 'expect(await page.evaluate(() => document.title)).toBe("Q");', false],
  [
    'a read once inside an expression',
    'expect((await options.allTextContents())[0]).toBe("nl");',
    false,
  ],
  ['a read once in a soft assertion', 'expect.soft(await button.isEnabled()).toBe(true);', false],
  ['a read once with optional chaining', "expect(await row?.textContent()).toBe('x');", false],
  ['a polled read', 'await expect.poll(() => notice.isVisible()).toBe(true);', true],
  [
    'a polled read inside an expression',
    'await expect.poll(async () => (await options.allTextContents())[0]).toBe("nl");',
    true,
  ],
  ['a read that is not of the page', 'expect(await sessions()).toEqual([]);', true],
  ['a read outside an assertion', 'const was = await box.isChecked();', true],
  ['an awaited wait for a state', "await notice.waitFor({ state: 'visible' });", true],
  [
    'a read kept in a variable that an assertion reads',
    'const shown = await notice.isVisible();\nexpect(shown).toBe(true);',
    false,
  ],
  [
    'a list read kept in a variable and a value taken from it',
    'const names = await hits.allTextContents();\nconst first = names[0];\nexpect(first).toBe("a");',
    false,
  ],
  ['a read assigned later', 'let n = 0;\nn = await rows.count();\nexpect(n).toBe(1);', false],
  [
    'a read kept aside and handed to a poll',
    'const n = await rows.count();\nawait expect.poll(() => n).toBe(2);',
    false,
  ],
  ['the length of a list read once', 'expect((await rows.all()).length).toBe(3);', false],
  ['a count read through then', 'expect(await rows.count().then((n) => n > 0)).toBe(true);', false],
  ['a count whose then asserts', 'await rows.count().then((n) => expect(n).toBe(2));', false],
  ["the page's address read once", "expect(page.url()).toContain('/articles');", false],
  [
    "the page's address kept in a variable",
    "const at = page.url();\nexpect(at).toContain('/articles');",
    false,
  ],
  [
    'a read that decides a throw',
    "if (!(await notice.isVisible())) throw new Error('no notice');",
    false,
  ],
  [
    'a read kept in a variable that decides a throw',
    "const shown = await notice.isVisible();\nif (!shown) {\n  throw new Error('no notice');\n}",
    false,
  ],
  [
    'a read kept in a variable that decides a branch',
    'const was = await box.isChecked();\nif (!was) await box.check();',
    true,
  ],
  ['a read that decides a branch', 'if (await notice.isVisible()) await close.click();', true],
  [
    'a count read through then inside a poll',
    'await expect.poll(() => rows.count().then((n) => n > 0)).toBe(true);',
    true,
  ],
  [
    'a read kept in a variable inside a poll',
    'await expect.poll(async () => {\n  const all = await rows.allTextContents();\n  return all[0];\n}).toBe("a");',
    true,
  ],
  [
    'a value waited for and then asserted',
    "const mask = await waitUntil('masked', () => field.inputValue(), (v) => v !== '');\nexpect(mask).not.toContain('secret');",
    true,
  ],
  [
    'answers gathered with Promise.all',
    'const done = await Promise.all([first(), second()]);\nexpect(done).toEqual([1, 2]);',
    true,
  ],
  [
    "a request's address in a handler",
    "page.on('request', (r) => seen.push(r.url()));\nexpect(seen).toEqual([]);",
    true,
  ],
  ['a read as the value a matcher expects', 'expect(2).toBe(await rows.count());', false],
  [
    'the length of a list read once, as the length expected',
    'expect(list).toHaveLength((await rows.all()).length);',
    false,
  ],
  [
    'a read as the value a poll expects',
    'await expect.poll(() => rows.count()).toBe(await other.count());',
    false,
  ],
  [
    'what the page showed before an action, expected again by a poll',
    "const before = await notice.textContent();\nawait press('Backspace');\nawait expect.poll(() => notice.textContent()).not.toBe(before);",
    true,
  ],
  [
    'what the page showed before, expected by an assertion that does not wait',
    'const before = await rows.count();\nexpect(await stored()).toBe(before);',
    false,
  ],
  ["a read handed to Node's assert", 'assert.equal(await rows.count(), 2);', false],
  ['a read handed to assert itself', 'assert(await notice.isVisible());', false],
  [
    'a read kept in a member',
    'const state = { n: 0 };\nstate.n = await rows.count();\nexpect(state.n).toBe(2);',
    false,
  ],
  [
    "a read handed to the file's own function that asserts",
    'const check = (n: number) => expect(n).toBe(2);\ncheck(await rows.count());',
    false,
  ],
  [
    "a read handed to the file's own function that only acts on it",
    'function note(n: number) {\n  seen.push(n);\n}\nnote(await rows.count());',
    true,
  ],
  [
    'a member set from a read and asserted on another member',
    'const state = { n: 0, m: 1 };\nstate.n = await rows.count();\nexpect(state.m).toBe(1);',
    true,
  ],
  ['a forced press', 'await save.click({ force: true });', false],
  ['a press forced when a read says so', 'await save.click({ force: busy });', false],
  [
    'a forced check of a box',
    "await page.getByRole('switch').check({ force: true, timeout: 5 });",
    false,
  ],
  ['a press that waits', 'await save.click({ timeout: 5_000 });', true],
  ['a press on a busy control', 'await pressBusy(save);', true],
  ['a forced removal of files', 'rmSync(dir, { recursive: true, force: true });', true],
];

describe('browser assertions and presses wait for what they act on', () => {
  const linter = new Linter();
  const config = [
    {
      files: ['**/*.ts'],
      languageOptions: { parser: tseslint.parser },
      plugins: {
        quillory: { rules: { 'wait-in-expect': waitInExpect, 'no-forced-press': noForcedPress } },
      },
      rules: { 'quillory/wait-in-expect': 'error', 'quillory/no-forced-press': 'error' },
    },
  ] as Linter.Config[];

  it.each(waits)('%s', (_, code, allowed) => {
    const messages = linter.verify(`async function t() {\n${code}\n}`, config, 'e2e/x.test.ts');
    expect(messages.map((m) => m.message).join('\n')).toSatisfy(
      (text: string) => (text === '') === allowed,
    );
  });

  it('is on for the browser tests of the project', async () => {
    const lint = new ESLint({ cwd: join(__dirname, '..') });
    const config = (await lint.calculateConfigForFile(
      join(__dirname, '../e2e/frame.test.ts'),
    )) as Linter.Config;
    expect(config.rules?.['quillory/wait-in-expect']).toEqual([2]);
    expect(config.rules?.['quillory/no-forced-press']).toEqual([2]);
  });
});

// Each row: screen code, and whether the rule lets it keep typed work that way.
const forms: [string, string, boolean][] = [
  ['a form that loads', 'const f = useForm(() => api.getSettings(), [], { name: "s" });', true],
  ['a new entry', 'const d = useDraft({ name: "" }, { name: "category" });', true],
  [
    'a leave through the pattern',
    'const d = useDraft({ a: "" }, { name: "x" }); d.drop(close);',
    true,
  ],
  [
    'its own question',
    "import { useUnsavedChanges } from '../../frame';\nconst close = useUnsavedChanges(dirty);",
    false,
  ],
  [
    'its own question under another name',
    "import { useUnsavedChanges as asks } from '../../frame';\nasks(dirty);",
    false,
  ],
  ['its own question through a namespace', 'frame.useUnsavedChanges(dirty, scope);', false],
  ['a failed save filed by hand', "import { keepFailed } from '../../frame';", false],
  ['a failed save taken back by hand', 'frame.withFailedSave("roi", 1, form);', false],
  ['the store read by hand', "import { takeFailed } from '../../frame';", false],
  [
    'its own question destructured under another name',
    'const { useUnsavedChanges: ask } = frame;\nask(dirty);',
    false,
  ],
  [
    'a failed save filed through a computed name',
    "frame['keepFailed']('roi', 1, form, over);",
    false,
  ],
  ['a failed save reached as a value', 'const file = frame.keepFailed;', false],
  ['a name that only sounds like it', 'const useUnsavedChangesCount = 1;', true],
];

describe('screens keep typed work through the form pattern', () => {
  const linter = new Linter();
  const config = [
    {
      files: ['**/*.tsx'],
      languageOptions: {
        parser: tseslint.parser,
        parserOptions: { ecmaFeatures: { jsx: true } },
      },
      plugins: { quillory: { rules: { 'form-pattern': formPattern } } },
      rules: { 'quillory/form-pattern': 'error' },
    },
  ] as Linter.Config[];

  it.each(forms)('%s', (_, code, allowed) => {
    const messages = linter.verify(code, config, 'src/screens/X/X.tsx');
    expect(messages.map((m) => m.message).join('\n')).toSatisfy(
      (text: string) => (text === '') === allowed,
    );
  });

  it.each([
    ['a screen', 'src/screens/Queue/AddWindow.tsx', [2]],
    ["a screen's test", 'src/screens/Research/ResearchScreen.test.tsx', undefined],
    ['the pattern itself', 'src/frame/form.tsx', undefined],
  ])('the project config for %s', async (_, path, level) => {
    const lint = new ESLint({ cwd: join(__dirname, '..') });
    const config = (await lint.calculateConfigForFile(
      join(__dirname, '..', path),
    )) as Linter.Config;
    expect(config.rules?.['quillory/form-pattern']).toEqual(level);
  });
});

// Each row: modules on disk, and whether the rule lets `a.ts` import as it does.
const circles: [string, Record<string, string>, boolean][] = [
  [
    'two modules importing each other',
    { 'a.ts': "import { b } from './b';", 'b.ts': "import { a } from './a';" },
    false,
  ],
  [
    'a circle through a third module, closed by a type',
    {
      'a.ts': "import { b } from './b';",
      'b.ts': "export { c } from './c';",
      'c.ts': "import type { A } from './a';",
    },
    false,
  ],
  [
    'a circle closed by a re-export of everything',
    { 'a.ts': "import { b } from './lib/b';", 'lib/b.ts': "export * from '../a';" },
    false,
  ],
  [
    "a circle through a folder's index",
    {
      'a.ts': "import { b } from './lib';",
      'lib/index.ts': "export { b } from './b';",
      'lib/b.tsx': "import { a } from '../a';\nexport const B = () => <p>{a}</p>;",
    },
    false,
  ],
  [
    'a circle closed by a later import',
    { 'a.ts': "import { b } from './b';", 'b.ts': "export const load = () => import('./a');" },
    false,
  ],
  ['a module importing itself', { 'a.ts': "import { a } from './a';" }, false],
  [
    'imports in one direction',
    {
      'a.ts': "import { b } from './b';\nimport { c } from './c';",
      'b.ts': "import { c } from './c';",
      'c.ts': 'export const c = 1;',
    },
    true,
  ],
  [
    'a package of the same name',
    { 'a.ts': "import { b } from 'b';", 'b.ts': "import { a } from './a';" },
    true,
  ],
];

describe('modules import one another in one direction only', () => {
  const linter = new Linter({ cwd: tmpdir() });
  const config = [
    {
      files: ['**/*.{ts,tsx}'],
      languageOptions: {
        parser: tseslint.parser,
        parserOptions: { ecmaFeatures: { jsx: true } },
      },
      plugins: { quillory: { rules: { 'import-cycle': importCycle } } },
      rules: { 'quillory/import-cycle': 'error' },
    },
  ] as Linter.Config[];

  it.each(circles)('%s', (_, files, allowed) => {
    const root = mkdtempSync(join(tmpdir(), 'circle-'));
    for (const [name, code] of Object.entries(files)) {
      mkdirSync(dirname(join(root, name)), { recursive: true });
      writeFileSync(join(root, name), code);
    }
    const messages = linter.verify(files['a.ts'], config, join(root, 'a.ts'));
    expect(messages.map((m) => m.message).join('\n')).toSatisfy(
      (text: string) => (text === '') === allowed,
    );
  });

  it('is on for every module of the front-end', async () => {
    const lint = new ESLint({ cwd: join(__dirname, '..') });
    for (const path of [
      'src/i18n/translate.ts',
      'src/frame/form.tsx',
      'src/screens/Queue/AddWindow.tsx',
    ]) {
      const config = (await lint.calculateConfigForFile(
        join(__dirname, '..', path),
      )) as Linter.Config;
      expect(config.rules?.['quillory/import-cycle']).toEqual([2]);
    }
  });
});
