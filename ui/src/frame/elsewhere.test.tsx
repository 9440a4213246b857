import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { LanguageProvider, LanguageSwitch, loadTable, type T } from '../i18n';
import {
  ElsewhereNotice,
  forgetTold,
  settleTold,
  tellElsewhere,
  told,
  words,
  type Told,
} from './elsewhere';

const en: T = (key) => key;

afterEach(() => {
  cleanup();
  forgetTold();
});

const lines = () => screen.queryAllByRole('listitem').map((li) => li.firstChild?.textContent);

const saved = (id: number, title: string) =>
  told('The article "{title}" was not saved', id, { title });
const deleted = (id: number, title: string) =>
  told('The article "{title}" was not deleted', id, { title });

describe('the told failures', () => {
  it.each<[string, [Told, string][], string[]]>([
    [
      'the same failure twice is one line',
      [
        [saved(1, 'Tents'), 'Refused'],
        [saved(1, 'Tents'), 'Refused'],
      ],
      ['✗ The article "Tents" was not saved: Refused'],
    ],
    [
      'a record renamed between two failures is one line, the latest',
      [
        [saved(1, 'Tents A'), 'Refused'],
        [saved(1, 'Tents B'), 'Too long'],
      ],
      ['✗ The article "Tents B" was not saved: Too long'],
    ],
    [
      'the latest goes last',
      [
        [saved(1, 'Tents'), 'Refused'],
        [saved(2, 'Boots'), 'Refused'],
        [saved(1, 'Tents'), 'Offline'],
      ],
      [
        '✗ The article "Boots" was not saved: Refused',
        '✗ The article "Tents" was not saved: Offline',
      ],
    ],
    [
      'two records of one name are two lines',
      [
        [saved(1, 'Tents'), 'Refused'],
        [saved(2, 'Tents'), 'Refused'],
      ],
      [
        '✗ The article "Tents" was not saved: Refused',
        '✗ The article "Tents" was not saved: Refused',
      ],
    ],
    [
      'two actions on one record are two lines',
      [
        [saved(1, 'Tents'), 'Refused'],
        [deleted(1, 'Tents'), 'Refused'],
      ],
      [
        '✗ The article "Tents" was not saved: Refused',
        '✗ The article "Tents" was not deleted: Refused',
      ],
    ],
  ])('%s', (_case, failures, shown) => {
    render(<ElsewhereNotice />);
    act(() => failures.forEach(([what, error]) => tellElsewhere(what, error, en)));
    expect(lines()).toEqual(shown);
  });

  it('go once the same action succeeds on the same record, whatever it is called now', () => {
    render(<ElsewhereNotice />);
    act(() => {
      tellElsewhere(saved(1, 'Best tents (refused)'), 'Refused', en);
      tellElsewhere(saved(2, 'Boots'), 'Refused', en);
    });
    act(() => settleTold(saved(1, 'Best tents')));
    expect(lines()).toEqual(['✗ The article "Boots" was not saved: Refused']);
  });

  it('draw the words among their values in the language chosen now', async () => {
    await loadTable('nl');
    render(
      <LanguageProvider>
        <LanguageSwitch />
        <ElsewhereNotice />
      </LanguageProvider>,
    );
    const list = words('The {kind} pipeline for {site}', {
      kind: words('Article'),
      site: words('All sites'),
    });
    act(() => {
      tellElsewhere(
        told('The rule for {site} was not added', 'all', { site: words('All sites') }),
        'Refused',
        en,
      );
      tellElsewhere(told('{list} was not saved', 'article/null', { list }), 'Refused', en);
    });
    expect(lines()).toEqual([
      '✗ The rule for All sites was not added: Refused',
      '✗ The Article pipeline for All sites was not saved: Refused',
    ]);
    act(() => screen.getByText('NL').click());
    expect(lines()).toEqual([
      '✗ De regel voor Alle sites is niet toegevoegd: Refused',
      '✗ De pipeline (Artikel) voor Alle sites is niet opgeslagen: Refused',
    ]);
    act(() => screen.getByText('EN').click());
  });
});
