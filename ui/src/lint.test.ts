import { ESLint, Linter } from 'eslint';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import tseslint from 'typescript-eslint';
import { describe, expect, it } from 'vitest';
import bridgeThroughHooks from '../eslint-rules/bridge-through-hooks.js';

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

  it('fails the project lint for a screen that calls the bridge on a press', async () => {
    const root = join(__dirname, '..');
    const file = join(__dirname, 'screens/Categories/CategoriesScreen.tsx');
    const source =
      "import { api as core } from '../../bridge';\nexport const probe = () => core.listSites();\n" +
      readFileSync(file, 'utf8');
    const [result] = await new ESLint({ cwd: root }).lintText(source, { filePath: file });
    expect(result.messages.map((m) => m.ruleId)).toContain('quillory/bridge-through-hooks');
  }, 60_000);
});
