import { act, cleanup, render, screen } from '@testing-library/react';
import { useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { afterEach, describe, expect, it } from 'vitest';
import { useFocusBack, useRowFocus } from './focus';
import { useActionNotices } from './layout';

afterEach(cleanup);

// A list whose rows are deleted as the screens do: the row is noted while drawn, then the
// list is drawn again without it. With no rows left the list goes, as an empty text replaces it.
// `told` draws the list without the row first, as a load after the core told of the change can,
// before the answer notes it.
// `'told, no draw after'`: and the answer's own load draws nothing new.
type Told = false | 'told' | 'told, no draw after';
function Rows({ initial, told = false }: { initial: string[]; told?: Told }) {
  const [rows, setRows] = useState(initial);
  const list = useRef<HTMLUListElement>(null);
  const gone = useRowFocus(list, { fallback: () => screen.getByText('Add') });
  const remove = (id: string) => {
    if (told !== false) flushSync(() => setRows((r) => r.filter((x) => x !== id)));
    gone(id);
    if (told !== 'told, no draw after') setRows((r) => r.filter((x) => x !== id));
  };
  return (
    <>
      <button type="button">Add</button>
      {rows.length > 0 && (
        <ul ref={list}>
          {rows.map((id) => (
            <li key={id} data-id={id}>
              <button type="button" onClick={() => remove(id)}>
                {`✕ ${id}`}
              </button>
            </li>
          ))}
        </ul>
      )}
      <input aria-label="elsewhere" />
    </>
  );
}

describe('the focus after a row is deleted', () => {
  it.each(
    [
      ['a middle row: the row after it', ['a', 'b', 'c'], 'b', '✕ c'],
      ['the last row: the row before it', ['a', 'b', 'c'], 'c', '✕ b'],
      ['the only row: what stays when the list goes', ['a'], 'a', 'Add'],
    ].flatMap(([name, ...c]) => [
      [name, false, ...c],
      [`${name}, when a load drew the list without it first`, 'told', ...c],
      [`${name}, when a load drew it first and no draw follows`, 'told, no draw after', ...c],
    ]) as [string, Told, string[], string, string][],
  )('%s', (_name, told, rows, removed, focused) => {
    render(<Rows initial={rows} told={told} />);
    const control = screen.getByText(`✕ ${removed}`);
    control.focus();
    act(() => control.click());
    expect(document.activeElement).toBe(screen.getByText(focused));
  });

  it('stays where the user put it meanwhile', () => {
    render(<Rows initial={['a', 'b']} />);
    const elsewhere = screen.getByLabelText('elsewhere');
    const control = screen.getByText('✕ a');
    act(() => {
      control.click();
      elsewhere.focus();
    });
    expect(document.activeElement).toBe(elsewhere);
  });
});

// A Save whose form is disabled while it loads again after the answer.
function Reloading() {
  const [loading, setLoading] = useState(false);
  const back = useFocusBack();
  return (
    <>
      <fieldset disabled={loading}>
        <button
          type="button"
          onClick={(e) => {
            back(e.currentTarget);
            setLoading(true);
          }}
        >
          Save
        </button>
      </fieldset>
      <button type="button" onClick={() => setLoading(false)}>
        Loaded
      </button>
    </>
  );
}

describe('the focus back on a control its form disabled for a while', () => {
  it('returns once the control takes input again', () => {
    render(<Reloading />);
    const save = screen.getByText('Save');
    save.focus();
    act(() => save.click());
    // The browser drops the focus of a disabled control.
    save.blur();
    act(() => screen.getByText('Loaded').click());
    expect(document.activeElement).toBe(save);
  });
});

function Notices() {
  const notices = useActionNotices<'top' | 'bottom'>();
  return (
    <>
      <button type="button" onClick={() => notices.show('top', '✓ Saved')}>
        save
      </button>
      <button type="button" onClick={() => notices.show('bottom', '✗ Refused')}>
        fail
      </button>
      <button type="button" onClick={notices.clear}>
        start
      </button>
      <p data-testid="top">{notices.at('top')}</p>
      <p data-testid="bottom">{notices.at('bottom')}</p>
    </>
  );
}

describe("an action's notice", () => {
  it('shows in its own area only, and the next one or a new start replaces it', () => {
    render(<Notices />);
    const shown = () =>
      [screen.getByTestId('top'), screen.getByTestId('bottom')].map((e) => e.textContent);
    act(() => screen.getByText('save').click());
    expect(shown()).toEqual(['✓ Saved', '']);
    act(() => screen.getByText('fail').click());
    expect(shown()).toEqual(['', '✗ Refused']);
    act(() => screen.getByText('start').click());
    expect(shown()).toEqual(['', '']);
  });
});
