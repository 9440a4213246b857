import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LanguageProvider, LanguageSwitch, useLang } from './LanguageProvider';
import { en } from './tables/en';
import { es } from './tables/es';
import { nl } from './tables/nl';
import {
  STORAGE_KEY,
  storedLang,
  translate,
  translateCode,
  translateCount,
  translateInContext,
} from './translate';
import { sidebarItems } from '../frame/sidebarItems';

// Every literal text the screens pass to t() or keep for later with told() or words(), read
// from their sources.
const sources = import.meta.glob<string>(
  ['../**/*.tsx', '../**/*.ts', '!../**/*.test.*', '!../testing/**'],
  {
    query: '?raw',
    import: 'default',
    eager: true,
  },
);
const unescape = (text: string) => text.replace(/\\(.)/g, '$1');
const shownKeys = new Set([
  ...Object.values(sources).flatMap((text) =>
    [...text.matchAll(/\b(?:t|told|words)\(\s*(['"])((?:(?!\1)[^\\]|\\.)+)\1/g)].map((m) =>
      unescape(m[2]),
    ),
  ),
  // Counted texts: tn(n, 'one form', 'other form').
  ...Object.values(sources).flatMap((text) =>
    [
      ...text.matchAll(
        /\btn\([^,]+,\s*(['"])((?:(?!\1)[^\\]|\\.)+)\1,\s*(['"])((?:(?!\3)[^\\]|\\.)+)\3/g,
      ),
    ].flatMap((m) => [unescape(m[2]), unescape(m[4])]),
  ),
  // Texts read in a place of their own: tx('context', 'key').
  ...Object.values(sources).flatMap((text) =>
    [
      ...text.matchAll(
        /\btx\(\s*(['"])((?:(?!\1)[^\\]|\\.)+)\1,\s*(['"])((?:(?!\3)[^\\]|\\.)+)\3/g,
      ),
    ].flatMap((m) => [`${unescape(m[2])}\u0004${unescape(m[4])}`, unescape(m[4])]),
  ),
  ...sidebarItems.map((item) => item.label),
]);

// "{n}" and the like; "{{content}}" is template text, not a placeholder.
const placeholders = (text: string) =>
  [...text.matchAll(/(?<!\{)\{(\w+)\}(?!\})/g)].map((m) => m[1]).sort();

describe('the text tables', () => {
  it('English is its own table', () => {
    expect(Object.keys(en)).toEqual([]);
  });

  it('Dutch and Spanish hold the same keys', () => {
    expect(Object.keys(es).sort()).toEqual(Object.keys(nl).sort());
  });

  it('every translation keeps exactly the placeholders of its key', () => {
    const wrong = Object.keys(nl).flatMap((key) =>
      [
        ['nl', nl[key]],
        ['es', es[key]],
      ]
        .filter(([, text]) => placeholders(text).join() !== placeholders(key).join())
        .map(([lang, text]) => `${lang}: ${key} → ${text}`),
    );
    expect(wrong).toEqual([]);
  });

  it('translates every text the screens show', () => {
    expect(shownKeys.size).toBeGreaterThan(30);
    expect([...shownKeys].filter((key) => !(key in nl) || !(key in es))).toEqual([]);
  });

  it('no translation is left empty', () => {
    const empty = [...Object.entries(nl), ...Object.entries(es)].filter(([, v]) => v.trim() === '');
    expect(empty).toEqual([]);
  });

  it.each([
    ['Save', 'Opslaan', 'Guardar'],
    ['OK', 'OK', 'Aceptar'],
    ['Dashboard', 'Dashboard', 'Panel'],
    ['Content queue', 'Contentwachtrij', 'Cola de contenido'],
    ['pending approval', 'wacht op goedkeuring', 'pendiente de aprobación'],
    ['wp draft', 'WordPress-concept', 'borrador en WordPress'],
    ['Mon', 'ma', 'lun'],
    [
      '{n} checks below the threshold',
      '{n} checks onder de drempel',
      '{n} controles por debajo del umbral',
    ],
    [
      '{published}/{total} published · {n} to approve',
      '{published}/{total} gepubliceerd · {n} ter goedkeuring',
      '{published}/{total} publicados · {n} por aprobar',
    ],
    ['Update available', 'Update beschikbaar', 'Actualización disponible'],
    ['Version {v} is available.', 'Versie {v} is beschikbaar.', 'La versión {v} está disponible.'],
    ['Quillory is up to date.', 'Quillory is up-to-date.', 'Quillory está actualizado.'],
  ])('%s', (key, dutch, spanish) => {
    expect([nl[key], es[key]]).toEqual([dutch, spanish]);
  });
});

// Words that read wrong where they stand, and the codes the core stores, as screens show them.
describe('texts in their place', () => {
  it.each([
    ['the rewrite action', () => translate('es', 'Rewrite'), 'Reescribir'],
    ['one article approved', () => translateInContext('es', 'one article', 'Approved'), 'Aprobado'],
    ['the count of approved briefs', () => translate('es', 'Approved'), 'Aprobados'],
    [
      'the WordPress status',
      () => translateInContext('es', 'WordPress status', 'Published'),
      'Publicada',
    ],
    ['the count of published briefs', () => translate('es', 'Published'), 'Publicados'],
    [
      'a place with no text of its own',
      () => translateInContext('es', 'nowhere', 'Save'),
      'Guardar',
    ],
    ['English', () => translateInContext('en', 'one article', 'Approved'), 'Approved'],
    ['a Dutch article type', () => translateCode('nl', 'pillar'), 'pijler'],
    ['a Spanish search intent', () => translateCode('es', 'informational'), 'informativa'],
    ['a code with underscores', () => translateCode('nl', 'commercial_hard'), 'sterk commercieel'],
    ['a keyword source', () => translateCode('es', 'seed'), 'semilla'],
    ['no code', () => translateCode('nl', null), ''],
  ])('%s', (_name, shown, text) => {
    expect(shown()).toBe(text);
  });
});

describe('tn', () => {
  it.each([
    ['en', 1, '1 article'],
    ['en', 0, '0 articles'],
    ['en', 2, '2 articles'],
    ['nl', 1, '1 artikel'],
    ['nl', 3, '3 artikelen'],
    ['es', 1, '1 artículo'],
    ['es', 0, '0 artículos'],
    ['es', 1.5, '1.5 artículos'],
  ] as const)('%s, %s', (lang, n, text) => {
    expect(translateCount(lang, n, '{n} article', '{n} articles')).toBe(text);
  });

  it('finds the counted texts of the screens among the shown keys', () => {
    expect(shownKeys).toContain('{n} article');
    expect(shownKeys).toContain('{n} articles');
  });
});

describe('t', () => {
  it.each(['en', 'nl', 'es'] as const)('fills in "{n} briefs" in %s', (lang) => {
    expect(translate(lang, '{n} briefs', { n: 3 })).toBe('3 briefs');
  });

  it.each([
    [
      'a key in no table gives the key, filled in',
      'nl',
      'Hello {name}',
      { name: 'Ann' },
      'Hello Ann',
    ],
    ['the same placeholder twice', 'en', '{n} of {n}', { n: 2 }, '2 of 2'],
    ['a placeholder without a value stays', 'en', '{n} of {total}', { n: 2 }, '2 of {total}'],
    ['an unused value is ignored', 'en', 'Plain', { n: 2 }, 'Plain'],
    [
      'double braces are text',
      'en',
      'Use {{content}} in {n}',
      { content: 'x', n: 1 },
      'Use {{content}} in 1',
    ],
    ['a value with $ signs stays as it is', 'en', 'Price {p}', { p: '$& $1' }, 'Price $& $1'],
    [
      'a value holding a placeholder is not filled in again',
      'en',
      'Article {title} (#{id})',
      { title: 'Why {id} matters', id: 7 },
      'Article Why {id} matters (#7)',
    ],
    ['the lookup is exact', 'nl', 'save', undefined, 'save'],
    [
      'a translated text is filled in',
      'es',
      'Version {v} is available.',
      { v: '0.1.2' },
      'La versión 0.1.2 está disponible.',
    ],
  ] as const)('%s', (_name, lang, key, params, text) => {
    expect(translate(lang, key, params)).toBe(text);
  });
});

describe('the language choice', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it.each([
    ['nothing stored', null, 'en'],
    ['Dutch', 'nl', 'nl'],
    ['Spanish', 'es', 'es'],
    ['upper case', 'NL', 'en'],
    ['an unknown language', 'de', 'en'],
  ])('starts from %s', (_name, stored, lang) => {
    if (stored !== null) localStorage.setItem(STORAGE_KEY, stored);
    expect(storedLang()).toBe(lang);
  });

  function Title() {
    const { t, lang } = useLang();
    return (
      <p data-testid="title">
        {lang}:{t('Content queue')}
      </p>
    );
  }

  it('switches every text and the page language at once, and stores the choice', () => {
    document.documentElement.lang = 'nl';
    render(
      <LanguageProvider>
        <Title />
        <LanguageSwitch />
      </LanguageProvider>,
    );
    expect(screen.getByTestId('title').textContent).toBe('en:Content queue');
    expect(document.documentElement.lang).toBe('en');
    act(() => screen.getByText('NL').click());
    expect(screen.getByTestId('title').textContent).toBe('nl:Contentwachtrij');
    expect(document.documentElement.lang).toBe('nl');
    expect(localStorage.getItem(STORAGE_KEY)).toBe('nl');
    expect(screen.getByText('NL').getAttribute('aria-pressed')).toBe('true');
  });

  it('starts in English and still switches for the run without local storage', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    render(
      <LanguageProvider>
        <Title />
        <LanguageSwitch />
      </LanguageProvider>,
    );
    expect(screen.getByTestId('title').textContent).toBe('en:Content queue');
    act(() => screen.getByText('ES').click());
    expect(screen.getByTestId('title').textContent).toBe('es:Cola de contenido');
  });

  it('without a provider, t is English and the switch does nothing', () => {
    render(
      <>
        <Title />
        <LanguageSwitch />
      </>,
    );
    act(() => screen.getByText('NL').click());
    expect(screen.getByTestId('title').textContent).toBe('en:Content queue');
  });
});

// The set-up loads every table; these take a fresh copy of the modules, where only English is in.
describe('a table loads when its language is chosen', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.resetModules();
  });
  afterEach(cleanup);

  async function fresh() {
    const translate = await import('./translate');
    const provider = await import('./LanguageProvider');
    function Title() {
      const { t, lang } = provider.useLang();
      return (
        <p data-testid="title">
          {lang}:{t('Content queue')}
        </p>
      );
    }
    const show = () =>
      render(
        <provider.LanguageProvider>
          <Title />
          <provider.LanguageSwitch />
        </provider.LanguageProvider>,
      );
    return { ...translate, show };
  }
  const title = () => screen.getByTestId('title').textContent;

  it('gives the English key until the table is in', async () => {
    const { hasTable, loadTable, translate: tr } = await fresh();
    expect([hasTable('en'), hasTable('nl'), hasTable('es')]).toEqual([true, false, false]);
    expect(tr('nl', 'Save')).toBe('Save');
    await loadTable('nl');
    expect(tr('nl', 'Save')).toBe('Opslaan');
    expect(hasTable('es')).toBe(false);
  });

  it('switches once the table is in, and the last choice wins over a slower one', async () => {
    const { loadTable, show } = await fresh();
    show();
    act(() => screen.getByText('NL').click());
    act(() => screen.getByText('ES').click());
    await waitFor(() => expect(title()).toBe('es:Cola de contenido'));
    await act(() => loadTable('nl'));
    expect(title()).toBe('es:Cola de contenido');
    expect(localStorage.getItem(STORAGE_KEY)).toBe('es');
  });

  it('starts in English and turns to a stored language when its table is in', async () => {
    localStorage.setItem(STORAGE_KEY, 'nl');
    const { show } = await fresh();
    show();
    await waitFor(() => expect(title()).toBe('nl:Contentwachtrij'));
    // The page's language is set by an effect of that draw, which may still be to come.
    await waitFor(() => expect(document.documentElement.lang).toBe('nl'));
  });
});
