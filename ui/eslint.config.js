import boundaries from 'eslint-plugin-boundaries';
import jsxA11y from 'eslint-plugin-jsx-a11y';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';
import bridgeThroughHooks from './eslint-rules/bridge-through-hooks.js';
import formPattern from './eslint-rules/form-pattern.js';
import importCycle from './eslint-rules/import-cycle.js';
import noForcedPress from './eslint-rules/no-forced-press.js';
import waitInExpect from './eslint-rules/wait-in-expect.js';

// The project's own rules, one plugin for every block that uses them.
const quillory = {
  rules: {
    'bridge-through-hooks': bridgeThroughHooks,
    'form-pattern': formPattern,
    'import-cycle': importCycle,
    'wait-in-expect': waitInExpect,
    'no-forced-press': noForcedPress,
  },
};

// Every no-unsafe rule the TypeScript plugin has, so a new one is not forgotten in a list. Not
// no-unsafe-type-assertion: it forbids every narrowing `as`, the typed replies of the core's
// commands included, which only checking each reply at run time would satisfy.
const unsafeRules = Object.fromEntries(
  Object.keys(tseslint.plugin.rules)
    .filter((name) => name.startsWith('no-unsafe-') && name !== 'no-unsafe-type-assertion')
    .map((name) => [`@typescript-eslint/${name}`, 'error']),
);

// The type checker (tsc) covers types, unused names and undefined ones; the lint holds what
// it cannot: promises that nobody handles, values of type any that spread unchecked, the
// rules of hooks, accessibility of the markup, and which folder may import which.
export default [
  { ignores: ['dist/**', 'node_modules/**'] },
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: {
      parser: tseslint.parser,
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: {
      '@typescript-eslint': tseslint.plugin,
      'react-hooks': reactHooks,
      'jsx-a11y': jsxA11y,
      boundaries,
    },
    settings: {
      'import/resolver': { node: { extensions: ['.ts', '.tsx'] } },
      // Each screen is one folder of its own; everything screens share lives outside them.
      'boundaries/elements': [
        { type: 'screen', pattern: 'src/screens/*', capture: ['name'] },
        { type: 'shared', pattern: 'src/(bridge|components|frame|i18n)' },
        { type: 'testing', pattern: 'src/testing' },
      ],
    },
    rules: {
      '@typescript-eslint/no-floating-promises': 'error',
      '@typescript-eslint/no-misused-promises': 'error',
      '@typescript-eslint/await-thenable': 'error',
      ...unsafeRules,
      ...reactHooks.configs.recommended.rules,
      ...jsxA11y.flatConfigs.recommended.rules,
      // A labelled region that scrolls takes the focus, so the keyboard can scroll it.
      'jsx-a11y/no-noninteractive-tabindex': [
        'error',
        { tags: [], roles: ['tabpanel', 'region'], allowExpressionValues: true },
      ],
      // A screen imports shared modules and its own files, never another screen.
      'boundaries/dependencies': [
        'error',
        {
          default: 'allow',
          policies: [
            {
              from: { element: { type: 'screen' } },
              disallow: { to: { element: { type: 'screen' } } },
              message:
                'A screen never imports another screen: put what both need in src/components/',
            },
            {
              from: { element: { type: 'screen' } },
              allow: {
                to: {
                  element: {
                    type: 'screen',
                    captured: { name: '{{ from.element.captured.name }}' },
                  },
                },
              },
            },
          ],
        },
      ],
    },
  },
  // Code in every folder sends to the core only through the load and action hooks; the bridge
  // and the hooks themselves (loads and saves, actions, the updater's plug-in calls) are where
  // it is sent from, and the test doors install fakes in its place.
  {
    files: ['src/*/**/*.{ts,tsx}'],
    ignores: [
      '**/*.test.{ts,tsx}',
      'src/bridge/**',
      'src/testing/**',
      'src/frame/form.tsx',
      'src/frame/action.tsx',
      'src/frame/updater.ts',
    ],
    plugins: { quillory },
    rules: { 'quillory/bridge-through-hooks': 'error' },
  },
  // Modules of the front-end import one another in one direction only.
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { quillory },
    rules: { 'quillory/import-cycle': 'error' },
  },
  // Typed work on a screen is kept by the form pattern, never by hand.
  {
    files: ['src/screens/**/*.{ts,tsx}'],
    ignores: ['**/*.test.{ts,tsx}'],
    plugins: { quillory },
    rules: { 'quillory/form-pattern': 'error' },
  },
  // Browser tests assert on what the page shows once it has settled: a read of the page inside
  // expect is made again until the assertion holds, never once; a press waits for its control.
  {
    files: ['e2e/**/*.ts'],
    plugins: { quillory },
    rules: { 'quillory/wait-in-expect': 'error', 'quillory/no-forced-press': 'error' },
  },
];
