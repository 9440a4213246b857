import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useRef, useState, type ReactNode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { DialogHost } from './dialogs';
import { useForm } from './form';
import { Modal } from './Modal';
import { holdsUnsaved, settleFields, useUnsavedChanges } from './unsaved';

afterEach(() => {
  cleanup();
  settleFields();
});

// The user's hand on a control: it is pressed or focused first, then changes.
function choose(label: string, value: string) {
  const field = screen.getByLabelText<HTMLSelectElement | HTMLInputElement>(label);
  fireEvent.pointerDown(field);
  act(() => field.focus());
  fireEvent.change(field, { target: { value } });
}
function tick(label: string) {
  const box = screen.getByLabelText<HTMLInputElement>(label);
  fireEvent.pointerDown(box);
  fireEvent.click(box);
}

// Controls of every kind that keep what the user chose, as a screen's form does.
function Controls() {
  const [kind, setKind] = useState('a');
  const [on, setOn] = useState(false);
  const [side, setSide] = useState('left');
  const [site, setSite] = useState('1');
  return (
    <>
      <select aria-label="kind" value={kind} onChange={(e) => setKind(e.target.value)}>
        <option value="a">A</option>
        <option value="b">B</option>
      </select>
      <input
        type="checkbox"
        aria-label="on"
        checked={on}
        onChange={(e) => setOn(e.target.checked)}
      />
      {['left', 'right'].map((s) => (
        <label key={s}>
          <input
            type="radio"
            name="side"
            value={s}
            checked={side === s}
            onChange={() => setSide(s)}
          />
          {s}
        </label>
      ))}
      <select data-view aria-label="site" value={site} onChange={(e) => setSite(e.target.value)}>
        <option value="1">One</option>
        <option value="2">Two</option>
      </select>
    </>
  );
}

describe('every control the user changes', () => {
  it.each<[string, boolean, () => void]>([
    ['a select changed', true, () => choose('kind', 'b')],
    ['a select changed and put back', false, () => (choose('kind', 'b'), choose('kind', 'a'))],
    ['a checkbox ticked', true, () => tick('on')],
    ['a checkbox ticked and unticked', false, () => (tick('on'), tick('on'))],
    ['a radio chosen by its label', true, () => tick('right')],
    ['a radio chosen and the first again', false, () => (tick('right'), tick('left'))],
    ['a picker of what is shown', false, () => choose('site', '2')],
  ])('%s: unsaved %s', (_what, unsaved, act) => {
    render(<Controls />);
    act();
    expect(holdsUnsaved()).toBe(unsaved);
  });
});

// Two forms on one page, each saving its own fields.
function TwoForms() {
  const roi = useRef<HTMLDivElement>(null);
  return (
    <>
      <input aria-label="key" defaultValue="" />
      <div ref={roi}>
        <input aria-label="value" type="number" defaultValue="25" />
        <button type="button" onClick={() => settleFields(roi.current)}>
          save value
        </button>
      </div>
    </>
  );
}

// A window whose own state holds nothing, over a page with a typed field.
function WindowOverPage({ onClosed }: { onClosed: () => void }) {
  const [open, setOpen] = useState(true);
  const close = useUnsavedChanges(false);
  return (
    <>
      <input aria-label="page field" defaultValue="" />
      {open && (
        <Modal title="Window" onClose={() => close(() => (setOpen(false), onClosed()))}>
          <input aria-label="window field" defaultValue="" />
        </Modal>
      )}
      <DialogHost />
    </>
  );
}

describe('a form owns its controls', () => {
  it("saving one form settles that form's fields, not another's", () => {
    render(<TwoForms />);
    choose('key', '{"type":"service_account"}');
    choose('value', '42');
    act(() => screen.getByRole('button', { name: 'save value' }).click());
    expect(holdsUnsaved()).toBe(true);
    settleFields(screen.getByLabelText('key'));
    expect(holdsUnsaved()).toBe(false);
  });

  it.each<[string, string, boolean]>([
    ['a field typed in the window', 'window field', true],
    ['a field typed on the page behind', 'page field', false],
  ])('closing a window asks for %s (%s): %s', async (_what, field, asks) => {
    let closed = false;
    render(<WindowOverPage onClosed={() => (closed = true)} />);
    choose(field, 'typed');
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    if (asks) {
      await screen.findByText('You have unsaved changes. Leave without saving?');
      expect(closed).toBe(false);
    } else {
      expect(closed).toBe(true);
    }
  });
});

const press = (name: string) =>
  act(() => screen.getByRole('button', { name, hidden: true }).click());

// A form whose own state the test sets (`<name> form` toggles it) beside a field of its own;
// `more` (opened by `open <name>`) is drawn after it, as a window opened from it.
function Own({ name, more }: { name: string; more?: ReactNode }) {
  const [changed, setChanged] = useState(false);
  const [open, setOpen] = useState(false);
  useUnsavedChanges(changed);
  return (
    <>
      <input aria-label={`${name} field`} defaultValue="" />
      <button type="button" onClick={() => setChanged((c) => !c)}>
        {name} form
      </button>
      <button type="button" onClick={() => setOpen(true)}>
        open {name}
      </button>
      {open && more}
    </>
  );
}
function WindowForm({ name, more }: { name: string; more?: ReactNode }) {
  return (
    <Modal title={name} onClose={() => {}}>
      <Own name={name} more={more} />
    </Modal>
  );
}

// A page whose form loads when the test says, with a window to open over it.
let answer: (value: object) => void = () => {};
function LoadingPage() {
  const [open, setOpen] = useState(false);
  useForm(() => new Promise<object>((done) => (answer = done)), [], { name: 'late' });
  return (
    <>
      <input aria-label="page field" defaultValue="" />
      <button type="button" onClick={() => setOpen(true)}>
        open window
      </button>
      {open && <WindowForm name="window" />}
    </>
  );
}

describe('a form settles its own controls, where it was drawn', () => {
  // [what, the page, what the user and the forms do, the other form's field]
  it.each<[string, ReactNode, () => Promise<void> | void, string]>([
    [
      'a page form put back while a window is open',
      <Own key="p" name="page" more={<WindowForm name="window" />} />,
      () => {
        choose('page field', 'typed');
        press('page form');
        press('open page');
        choose('window field', 'typed');
        press('page form');
      },
      'window field',
    ],
    [
      'a window form put back under a window opened from it',
      <WindowForm key="w" name="first" more={<WindowForm name="second" />} />,
      () => {
        choose('first field', 'typed');
        press('first form');
        press('open first');
        choose('second field', 'typed');
        press('first form');
      },
      'second field',
    ],
    [
      'a page form loaded while a window is open',
      <LoadingPage key="l" />,
      async () => {
        choose('page field', 'typed');
        press('open window');
        choose('window field', 'typed');
        await act(async () => answer({}));
      },
      'window field',
    ],
  ])('%s', async (_what, page, steps, other) => {
    render(<>{page}</>);
    await steps();
    // The other form's field still holds its work; the form's own field no longer does.
    expect(holdsUnsaved()).toBe(true);
    settleFields(screen.getByLabelText(other));
    expect(holdsUnsaved()).toBe(false);
  });
});

// A form with one text field, loaded empty, typed into as a browser reports it: input events
// while typing, and a change event when the field loses the focus with another value.
function NameForm() {
  const form = useForm(() => Promise.resolve({ name: '' }), [], { name: 'name' });
  return (
    <input
      aria-label="name"
      value={form.form?.name ?? ''}
      onChange={(e) => form.set('name', e.target.value, '')}
    />
  );
}
function visit(field: HTMLInputElement, value: string) {
  fireEvent.pointerDown(field);
  act(() => field.focus());
  fireEvent.input(field, { target: { value } });
  // The press that takes the focus elsewhere comes first, then the field's change.
  fireEvent.pointerDown(document.body);
  fireEvent.change(field);
  act(() => field.blur());
}

describe('unsaved work is what differs from what is stored, however the field was visited', () => {
  it.each<[string, string[], boolean]>([
    ['typed, left, and put back on a second visit', ['x', ''], false],
    ['typed and left', ['x'], true],
    ['put back, then typed again on a third visit', ['x', '', 'y'], true],
  ])('%s: unsaved %s', async (_what, visits, unsaved) => {
    render(<NameForm />);
    const field = await screen.findByLabelText<HTMLInputElement>('name');
    await act(async () => {});
    for (const value of visits) visit(field, value);
    expect(holdsUnsaved()).toBe(unsaved);
  });
});
