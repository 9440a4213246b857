import babelParser from '@babel/eslint-parser';
import boundaries from 'eslint-plugin-boundaries';
import jsxA11y from 'eslint-plugin-jsx-a11y';
import reactHooks from 'eslint-plugin-react-hooks';

// The type checker (tsc) covers types, unused names and undefined ones; the lint holds what
// it cannot: the rules of hooks, accessibility of the markup, and which folder may import
// which. Babel only parses here (typescript-eslint does not run on TypeScript 7).
export default [
  { ignores: ['dist/**', 'node_modules/**'] },
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: {
      parser: babelParser,
      parserOptions: {
        requireConfigFile: false,
        babelOptions: {
          babelrc: false,
          configFile: false,
          presets: [['@babel/preset-typescript', { onlyRemoveTypeImports: true }]],
        },
      },
    },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: {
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
      ...reactHooks.configs.recommended.rules,
      ...jsxA11y.flatConfigs.recommended.rules,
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
];
