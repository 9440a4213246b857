import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LanguageProvider } from '../i18n';
import { STORAGE_KEY } from '../i18n/translate';
import { deferred } from '../testing/fakeDoor';
import { ActionButton, NO_CHOICE, STORES_NOTHING, useAction } from './action';
import { DialogHost } from './dialogs';
import {
  LOAD_PATIENCE_MS,
  SaveButton,
  kept,
  sameForm,
  useDraft,
  useForm,
  useFormIn,
  useStored,
  type FormIn,
} from './form';
import { Page } from './layout';
import { ElsewhereNotice, forgetTold } from './elsewhere';
import { DISCARD_QUESTION, holdsUnsaved, leaveUnsaved, settleFields } from './unsaved';

interface Values {
  threshold?: string;
  name?: string;
}

// A screen of the one pattern for one `record`: a threshold shown as 70 while none is stored,
// a name; Save sends through `send`, Reset through `reset`, Reload loads the record again.
function Editor({
  load,
  record = 1,
  send = () => Promise.resolve(),
  reset = () => Promise.resolve(),
}: {
  load: (record: number) => Promise<Values>;
  record?: number;
  send?: (value: Values) => Promise<unknown>;
  reset?: () => Promise<unknown>;
}) {
  const f = useForm(() => load(record), [record], { name: 'editor' });
  const save = useAction(f.saving(send), { ...STORES_NOTHING, scope: NO_CHOICE });
  const drop = useAction(f.dropping(reset), { ...STORES_NOTHING, scope: NO_CHOICE });
  return (
    <Page
      title="Edit"
      load={{ ...f, drawn: f.form !== undefined }}
      footer={
        <>
          <ActionButton action={save} onClick={() => void save.run()}>
            Save
          </ActionButton>
          <ActionButton action={drop} onClick={() => void drop.run()}>
            Reset
          </ActionButton>
          <button type="button" onClick={f.retry}>
            Reload
          </button>
        </>
      }
    >
      <input
        aria-label="threshold"
        value={f.form?.threshold ?? '70'}
        onChange={(e) => f.set('threshold', e.target.value, '70')}
      />
      <input
        aria-label="name"
        value={f.form?.name ?? ''}
        onChange={(e) => f.setForm((v) => ({ ...v, name: e.target.value }))}
      />
    </Page>
  );
}

// Types as the browser does: the field takes the focus, then each value in turn.
function type(label: string, ...values: string[]) {
  const field = screen.getByLabelText<HTMLInputElement>(label);
  act(() => field.focus());
  for (const value of values) fireEvent.input(field, { target: { value } });
}

afterEach(() => {
  cleanup();
  forgetTold();
  settleFields();
  window.localStorage.clear();
  vi.useRealTimers();
});

describe('a form that loads before it edits', () => {
  it('says it loads and offers no Save until the stored data is in', async () => {
    const load = deferred<Values>();
    render(<Editor load={() => load.promise} />);
    expect(screen.getByRole('status').textContent).toBe('Loading…');
    expect(screen.queryByRole('button', { name: 'Save' })).toBeNull();
    expect(screen.queryByLabelText('threshold')).toBeNull();
    await act(async () => load.resolve({ name: 'Stored' }));
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByLabelText<HTMLInputElement>('name').value).toBe('Stored');
    expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy();
  });

  it('shows a failed load in the user language with Retry, and no form to save', async () => {
    window.localStorage.setItem(STORAGE_KEY, 'nl');
    let answer: Promise<Values> = Promise.reject('database is locked');
    const loader = vi.fn(() => answer);
    render(
      <LanguageProvider>
        <Editor load={loader} />
      </LanguageProvider>,
    );
    await screen.findByText(
      '✗ De opgeslagen gegevens konden niet worden geladen: database is locked',
    );
    expect(screen.queryByLabelText('name')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Save' })).toBeNull();
    answer = Promise.resolve({ name: 'Stored' });
    act(() => screen.getByRole('button', { name: 'Opnieuw' }).click());
    expect(await screen.findByDisplayValue('Stored')).toBeTruthy();
    expect(loader).toHaveBeenCalledTimes(2);
  });

  it('says so when a load does not answer, offers Retry, and still takes a late answer', async () => {
    vi.useFakeTimers();
    const hung = deferred<Values>();
    render(<Editor load={() => hung.promise} />);
    await act(() => vi.advanceTimersByTimeAsync(LOAD_PATIENCE_MS - 1));
    expect(screen.getByRole('status').textContent).toBe('Loading…');
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.getByText('✗ The stored data has not arrived yet.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Retry' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Save' })).toBeNull();
    await act(async () => hung.resolve({ name: 'Late' }));
    expect(screen.getByLabelText<HTMLInputElement>('name').value).toBe('Late');
  });
});

describe('a save', () => {
  // Typed while the save of "Sent" is on its way, then the same record loaded again.
  async function editedDuringSave(reloaded: Values) {
    const answer = deferred<null>();
    const send = vi.fn(() => answer.promise);
    let stored: Values = { name: 'Old', threshold: '80' };
    render(<Editor load={() => Promise.resolve(stored)} send={send} />);
    await screen.findByDisplayValue('Old');
    type('name', 'Sent');
    const save = screen.getByRole('button', { name: 'Save' });
    act(() => save.click());
    type('name', 'Sent', 'Sent and more');
    act(() => save.click());
    expect(send.mock.calls).toEqual([[{ name: 'Sent', threshold: '80' }]]);
    await act(async () => answer.resolve(null));
    stored = reloaded;
    await act(async () => screen.getByRole('button', { name: 'Reload' }).click());
  }

  it('keeps what was typed meanwhile as unsaved work over the reload', async () => {
    await editedDuringSave({ name: 'Sent', threshold: '90' });
    expect(screen.getByLabelText<HTMLInputElement>('name').value).toBe('Sent and more');
    expect(screen.getByLabelText<HTMLInputElement>('threshold').value).toBe('90');
    expect(holdsUnsaved()).toBe(true);
  });

  it('counts what it sent as stored: typed back to that, nothing is unsaved', async () => {
    await editedDuringSave({ name: 'Sent', threshold: '80' });
    type('name', 'Sent');
    expect(holdsUnsaved()).toBe(false);
  });

  it('as a reset, drops what was not saved and loads the record again', async () => {
    let stored: Values = { name: 'Mine' };
    render(<Editor load={() => Promise.resolve(stored)} />);
    await screen.findByDisplayValue('Mine');
    type('name', 'Mine, edited');
    stored = { name: 'Default' };
    await act(async () => screen.getByRole('button', { name: 'Reset' }).click());
    expect(screen.getByLabelText<HTMLInputElement>('name').value).toBe('Default');
    expect(holdsUnsaved()).toBe(false);
  });

  it.each(['Save', 'Reset'])(
    'answered after another record was chosen, a %s leaves that one alone',
    async (button) => {
      const answer = deferred<null>();
      const load = (record: number) => Promise.resolve({ name: `Record ${record}` });
      const { rerender } = render(
        <Editor load={load} send={() => answer.promise} reset={() => answer.promise} />,
      );
      await screen.findByDisplayValue('Record 1');
      type('name', 'Record 1, edited');
      act(() => screen.getByRole('button', { name: button }).click());
      rerender(
        <Editor load={load} record={2} send={() => answer.promise} reset={() => answer.promise} />,
      );
      await screen.findByDisplayValue('Record 2');
      type('name', 'Record 2, edited');
      await act(async () => answer.resolve(null));
      expect(screen.getByLabelText<HTMLInputElement>('name').value).toBe('Record 2, edited');
      type('name', 'Record 2');
      expect(holdsUnsaved()).toBe(false);
    },
  );

  it.each<[string, (a: ReturnType<typeof deferred<null>>) => void, boolean]>([
    ['is stored', (a) => a.resolve(null), false],
    ['fails', (a) => a.reject('database is locked'), true],
  ])(
    'counts what it sent as no unsaved work while it runs, what is typed after as some, and the sent values as unsaved again once it %s or not',
    async (_how, settle, unsaved) => {
      const answer = deferred<null>();
      render(<Editor load={() => Promise.resolve({ name: 'Old' })} send={() => answer.promise} />);
      await screen.findByDisplayValue('Old');
      type('name', 'Sent');
      act(() => screen.getByRole('button', { name: 'Save' }).click());
      expect(holdsUnsaved()).toBe(false);
      type('name', 'Sent', 'Sent and more');
      expect(holdsUnsaved()).toBe(true);
      type('name', 'Sent');
      expect(holdsUnsaved()).toBe(false);
      await act(async () => settle(answer));
      expect(holdsUnsaved()).toBe(unsaved);
    },
  );

  it('answered after the user left the record and came back, is not taken for an edit', async () => {
    const answer = deferred<null>();
    const load = (record: number) => Promise.resolve({ name: `Record ${record}` });
    const editor = (record: number) => (
      <Editor load={load} record={record} send={() => answer.promise} />
    );
    const { rerender } = render(editor(1));
    await screen.findByDisplayValue('Record 1');
    type('name', 'Sent');
    act(() => screen.getByRole('button', { name: 'Save' }).click());
    rerender(editor(2));
    await screen.findByDisplayValue('Record 2');
    rerender(editor(1));
    await screen.findByDisplayValue('Record 1');
    await act(async () => answer.resolve(null));
    expect(screen.getByLabelText<HTMLInputElement>('name').value).toBe('Record 1');
    expect(holdsUnsaved()).toBe(false);
  });

  it('stores nothing when the save fails, and the edit stays unsaved', async () => {
    render(
      <Editor
        load={() => Promise.resolve({ name: 'Old' })}
        send={() => Promise.reject('database is locked')}
      />,
    );
    await screen.findByDisplayValue('Old');
    type('name', 'New');
    await act(async () => screen.getByRole('button', { name: 'Save' }).click());
    expect(holdsUnsaved()).toBe(true);
    type('name', 'New', 'Old');
    expect(holdsUnsaved()).toBe(false);
  });
});

describe('what counts as unsaved', () => {
  it.each<[string, Values, () => void | Promise<void>, boolean]>([
    ['a typed name', {}, () => type('name', 'N'), true],
    ['a default changed and put back', {}, () => type('threshold', '71', '70'), false],
    [
      'a stored value changed and put back',
      { threshold: '80' },
      () => type('threshold', '8', '80'),
      false,
    ],
    ['a name typed and cleared', {}, () => type('name', 'N', ''), false],
    ['a changed default', {}, () => type('threshold', '71'), true],
    [
      'a typed name, saved',
      {},
      async () => {
        type('name', 'N');
        await act(async () => screen.getByRole('button', { name: 'Save' }).click());
      },
      false,
    ],
  ])('%s: %s', async (_what, stored, act, unsaved) => {
    render(<Editor load={() => Promise.resolve(stored)} />);
    await screen.findByLabelText('name');
    await act();
    expect(holdsUnsaved()).toBe(unsaved);
  });

  it('takes a field the screen empties or fills anew as holding nothing', async () => {
    // A field outside any form pattern: an "Add" that empties it after it stored the text.
    function Adder() {
      return <input aria-label="rule" defaultValue="" />;
    }
    render(<Adder />);
    type('rule', 'Always short');
    expect(holdsUnsaved()).toBe(true);
    screen.getByLabelText<HTMLInputElement>('rule').value = '';
    expect(holdsUnsaved()).toBe(false);
  });

  it('leaves searches and the question of the frame out', () => {
    render(
      <>
        <input type="search" aria-label="search" />
        <div role="alertdialog">
          <input aria-label="answer" />
        </div>
      </>,
    );
    type('search', 'shoes');
    type('answer', 'My name');
    expect(holdsUnsaved()).toBe(false);
  });

  it.each<[string, unknown, unknown, boolean]>([
    ['an emptied text and a missing key', { a: '' }, {}, true],
    ['an emptied list and null', { faq: [] }, { faq: null }, true],
    ['keys in another order', { a: 1, b: 2 }, { b: 2, a: 1 }, true],
    ['nested empties', { c: { i: '' } }, {}, true],
    ['another text', { a: 'x' }, { a: 'y' }, false],
    ['a text against nothing', { a: 'x' }, {}, false],
    ['lists of other lengths', [1], [1, 2], false],
  ])('sameForm: %s', (_what, a, b, same) => {
    expect(sameForm(a, b)).toBe(same);
  });

  it('keeps the fields the user changed when the core stores a new version', () => {
    const stored = { title: 'Old', meta: 'Old meta', image: '' };
    const form = { title: 'Typed', meta: 'Old meta', image: '' };
    const fresh = { title: 'Old', meta: 'Old meta', image: 'data:image/png' };
    expect(kept(form, stored, fresh)).toEqual({
      title: 'Typed',
      meta: 'Old meta',
      image: 'data:image/png',
    });
  });
});

// A new rule typed for the site shown: its field is not drawn while the list loads, another
// site drops the draft at the user's word, Add (with `sent`) stores what it was given.
function RuleDraft() {
  const [site, setSite] = useState('All');
  const [listed, setListed] = useState(true);
  const draft = useDraft({ rule: '' }, { name: 'rule', choice: site });
  const [sending, setSending] = useState('');
  return (
    <>
      <p>site {site}</p>
      {listed && (
        <input
          aria-label="rule"
          value={draft.form.rule}
          onChange={(e) => draft.set('rule', e.target.value)}
        />
      )}
      <button type="button" onClick={() => draft.drop(() => setSite('Beta'))}>
        Beta
      </button>
      <button type="button" onClick={() => setListed((l) => !l)}>
        reload
      </button>
      <button type="button" onClick={() => setSending(draft.form.rule)}>
        Add
      </button>
      <button type="button" onClick={() => draft.sent({ rule: sending })}>
        answer
      </button>
      <DialogHost />
    </>
  );
}

describe('typed work that loads nothing', () => {
  const click = (name: string) => act(() => screen.getByRole('button', { name }).click());
  const rule = () => screen.getByLabelText<HTMLInputElement>('rule').value;

  it.each<[string, string, string, string]>([
    ['Cancel keeps the work for the site it was typed for', 'Cancel', 'site All', 'Short'],
    ['OK drops it before the other site shows', 'OK', 'site Beta', ''],
  ])('another site asks first: %s', async (_what, answer, site, left) => {
    render(<RuleDraft />);
    type('rule', 'Short');
    click('Beta');
    await screen.findByText('You have unsaved changes. Leave without saving?');
    await act(async () => screen.getByRole('button', { name: answer }).click());
    screen.getByText(site);
    expect(rule()).toBe(left);
    expect(holdsUnsaved()).toBe(left !== '');
  });

  it('holds the work while its field is not drawn', () => {
    render(<RuleDraft />);
    type('rule', 'Short');
    click('reload');
    expect(holdsUnsaved()).toBe(true);
    click('reload');
    expect(rule()).toBe('Short');
  });

  it.each<[string, string[], string]>([
    ['empties what was sent', ['Short'], ''],
    ['keeps what was typed over while it was on its way', ['Short', 'Shorter'], 'Shorter'],
  ])('an answered Add %s', (_what, typed, left) => {
    render(<RuleDraft />);
    type('rule', typed[0]);
    click('Add');
    type('rule', ...typed.slice(1));
    click('answer');
    expect(rule()).toBe(left);
    expect(holdsUnsaved()).toBe(left !== '');
  });
});

// The name of the record chosen (its own stored name, "Stored A"…), Save through a queueing
// action, and a way to close the form.
function Chooser({ send }: { send: (value: Values) => Promise<unknown> }) {
  const [record, setRecord] = useState('A');
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setRecord('A')}>
        A
      </button>
      <button type="button" onClick={() => setRecord('B')}>
        B
      </button>
      <button type="button" onClick={() => setOpen((o) => !o)}>
        toggle
      </button>
      <button type="button" onClick={() => leaveUnsaved(DISCARD_QUESTION, () => setOpen(false))}>
        leave
      </button>
      {open && <Chosen record={record} send={send} />}
      <ElsewhereNotice />
      <DialogHost />
    </>
  );
}

function Chosen({ record, send }: { record: string; send: (value: Values) => Promise<unknown> }) {
  const f = useForm(() => Promise.resolve<Values>({ name: `Stored ${record}` }), [record], {
    name: 'chosen',
  });
  return <NameForm f={f} send={send} />;
}

// A form's name field, whether it holds unsaved work, and its Save through a queueing action.
function NameForm({ f, send }: { f: FormIn<Values>; send: (value: Values) => Promise<unknown> }) {
  const save = useAction(f.saving(send), {
    ...STORES_NOTHING,
    scope: NO_CHOICE,
    whileBusy: 'queue',
  });
  return (
    <>
      <p>{f.dirty ? 'unsaved' : 'clean'}</p>
      {f.form && (
        <input
          aria-label="name"
          value={f.form.name ?? ''}
          onChange={(e) => f.set('name', e.target.value)}
        />
      )}
      <SaveButton action={save} onClick={() => void save.run()}>
        Save
      </SaveButton>
    </>
  );
}

describe('a save that fails after the user left its record', () => {
  const click = (name: string) => act(() => screen.getByRole('button', { name }).click());
  const shown = () => screen.getByLabelText<HTMLInputElement>('name').value;

  it.each<[string, string[], string[]]>([
    ['another record, failure, back', ['B'], ['A']],
    ['another record and back, then the failure', ['B', 'A'], []],
    ['the form closed, failure, opened again', ['toggle'], ['toggle']],
    ['the form closed and opened again, then the failure', ['toggle', 'toggle'], []],
  ])('%s: the typed values show again as unsaved', async (_what, before, after) => {
    const answer = deferred<null>();
    render(<Chooser send={() => answer.promise} />);
    await screen.findByDisplayValue('Stored A');
    type('name', 'Typed');
    click('Save');
    for (const name of before) {
      click(name);
      if (name !== 'toggle') await screen.findByDisplayValue(`Stored ${name}`);
    }
    expect(screen.queryByText('unsaved')).toBeNull();
    await act(async () => answer.reject(new Error('Refused')));
    for (const name of after) click(name);
    await waitFor(() => expect(shown()).toBe('Typed'));
    expect(screen.getByText('unsaved')).toBeTruthy();
  });

  it('opened again and typed over, keeps the newer typing and tells what was not put back', async () => {
    const answer = deferred<null>();
    render(<Chooser send={() => answer.promise} />);
    await screen.findByDisplayValue('Stored A');
    type('name', 'Typed');
    click('Save');
    click('toggle');
    click('toggle');
    await screen.findByDisplayValue('Stored A');
    type('name', 'Newer');
    await act(async () => answer.reject(new Error('Refused')));
    expect(shown()).toBe('Newer');
    expect(screen.getByText('unsaved')).toBeTruthy();
    expect(
      screen.getByText(
        '✗ Some values of the save that failed were not put back: You have typed other values there since.',
      ),
    ).toBeTruthy();
  });

  it('once taken back and left without saving, does not come back', async () => {
    const answer = deferred<null>();
    render(<Chooser send={() => answer.promise} />);
    await screen.findByDisplayValue('Stored A');
    type('name', 'Typed');
    click('Save');
    click('toggle');
    click('toggle');
    await screen.findByDisplayValue('Stored A');
    await act(async () => answer.reject(new Error('Refused')));
    await waitFor(() => expect(shown()).toBe('Typed'));
    click('leave');
    click('OK');
    await waitFor(() => expect(screen.queryByText('unsaved')).toBeNull());
    click('toggle');
    await screen.findByDisplayValue('Stored A');
    expect(screen.getByText('clean')).toBeTruthy();
  });

  it('keeps nothing when it succeeds, and the record shows what is stored', async () => {
    const answer = deferred<null>();
    render(<Chooser send={() => answer.promise} />);
    await screen.findByDisplayValue('Stored A');
    type('name', 'Typed');
    click('Save');
    click('B');
    await screen.findByDisplayValue('Stored B');
    await act(async () => answer.resolve(null));
    click('A');
    await screen.findByDisplayValue('Stored A');
    expect(screen.getByText('clean')).toBeTruthy();
  });
});

describe('a second Save while the first is on its way', () => {
  it('is sent after it with what the fields show at that press', async () => {
    const first = deferred<null>();
    const send = vi.fn((_value: Values) => (send.mock.calls.length === 1 ? first.promise : null));
    render(<Chooser send={(v) => Promise.resolve(send(v))} />);
    await screen.findByDisplayValue('Stored A');
    type('name', 'Beta one');
    act(() => screen.getByRole('button', { name: 'Save' }).click());
    type('name', 'Beta one', 'Beta two');
    act(() => screen.getByRole('button', { name: 'Save' }).click());
    expect(send.mock.calls.map(([v]) => v.name)).toEqual(['Beta one']);
    await act(async () => first.resolve(null));
    await waitFor(() =>
      expect(send.mock.calls.map(([v]) => v.name)).toEqual(['Beta one', 'Beta two']),
    );
    await waitFor(() => expect(screen.getByText('clean')).toBeTruthy());
  });
});

// Typed work for a choice: a send that fails after another choice was taken comes back on it.
function ChoiceDraft({ send }: { send: () => Promise<unknown> }) {
  const [site, setSite] = useState('A');
  const draft = useDraft({ rule: '' }, { name: 'choice rule', choice: site });
  const add = useAction(
    draft.sending(() => send()),
    { ...STORES_NOTHING, scope: site },
  );
  return (
    <>
      <input
        aria-label="rule"
        value={draft.form.rule}
        onChange={(e) => draft.set('rule', e.target.value)}
      />
      <p>{draft.dirty ? 'unsaved' : 'clean'}</p>
      <button type="button" onClick={() => void add.run()}>
        Add
      </button>
      {['A', 'B'].map((s) => (
        <button key={s} type="button" onClick={() => draft.drop(() => setSite(s))}>
          {s}
        </button>
      ))}
      <DialogHost />
    </>
  );
}

describe('a draft whose send fails after another choice was taken', () => {
  const click = (name: string) => act(() => screen.getByRole('button', { name }).click());
  const rule = () => screen.getByLabelText<HTMLInputElement>('rule').value;

  it.each<[string, string[], string[]]>([
    ['failure, then back', ['B'], ['A']],
    ['back, then the failure', ['B', 'A'], []],
  ])('%s: the work shows again as unsaved, on its choice only', async (_what, before, after) => {
    const answer = deferred<null>();
    render(<ChoiceDraft send={() => answer.promise} />);
    type('rule', 'Short');
    click('Add');
    for (const name of before) click(name);
    expect(screen.queryByText('You have unsaved changes. Leave without saving?')).toBeNull();
    if (before.at(-1) === 'B') expect(rule()).toBe('');
    await act(async () => answer.reject(new Error('Refused')));
    if (after.length > 0) expect(rule()).toBe('');
    for (const name of after) click(name);
    expect(rule()).toBe('Short');
    expect(screen.getByText('unsaved')).toBeTruthy();
  });
});

// A record that comes inside a larger load (its `name` within a status), loaded again by
// Reload; each load waits until the test answers it (`answer`, by the order asked).
function Status({
  record,
  loads,
  send,
}: {
  record: string;
  loads: ((values: Values) => void)[];
  send: (value: Values) => Promise<unknown>;
}) {
  const status = useStored(
    () =>
      new Promise<{ record: string; values: Values }>((resolve) =>
        loads.push((values) => resolve({ record, values })),
      ),
    [record],
  );
  const f = useFormIn(status.data?.record === record ? status.data.values : undefined, [record], {
    name: 'within',
  });
  return (
    <>
      <NameForm f={f} send={send} />
      <button type="button" onClick={status.retry}>
        Reload
      </button>
    </>
  );
}

function StatusChooser(props: Omit<Parameters<typeof Status>[0], 'record'>) {
  const [record, setRecord] = useState('A');
  const [open, setOpen] = useState(true);
  return (
    <>
      {['A', 'B'].map((r) => (
        <button key={r} type="button" onClick={() => setRecord(r)}>
          {r}
        </button>
      ))}
      <button type="button" onClick={() => setOpen((o) => !o)}>
        toggle
      </button>
      {open && <Status record={record} {...props} />}
    </>
  );
}

describe('a form whose record comes inside a larger load', () => {
  const click = (name: string) => act(() => screen.getByRole('button', { name }).click());
  const shown = () => screen.getByLabelText<HTMLInputElement>('name').value;

  // [how the user leaves and comes back, the loads asked by then, whether the failure comes
  // before the last of them answers]
  it.each<[string, string[], number, boolean]>([
    ['another record and back, the failure before its load answers', ['B', 'A'], 3, true],
    ['another record and back, the failure after its load answered', ['B', 'A'], 3, false],
    ['closed and opened again, the failure before its load answers', ['toggle', 'toggle'], 2, true],
    [
      'closed and opened again, the failure after its load answered',
      ['toggle', 'toggle'],
      2,
      false,
    ],
  ])('%s: the typed values show again as unsaved', async (_what, moves, asked, early) => {
    const loads: ((values: Values) => void)[] = [];
    const answer = deferred<null>();
    render(<StatusChooser loads={loads} send={() => answer.promise} />);
    await act(async () => loads[0]({ name: 'Stored A' }));
    type('name', 'Typed');
    click('Save');
    for (const move of moves) click(move);
    // The loads between are answered at once.
    await waitFor(() => expect(loads.length).toBe(asked));
    for (const load of loads.slice(1, -1)) await act(async () => load({ name: 'Stored B' }));
    const last = loads.at(-1)!;
    if (early) await act(async () => answer.reject(new Error('Refused')));
    await act(async () => last({ name: 'Stored A' }));
    if (!early) await act(async () => answer.reject(new Error('Refused')));
    await waitFor(() => expect(shown()).toBe('Typed'));
    expect(screen.getByText('unsaved')).toBeTruthy();
  });

  it('loaded again with other values, keeps what the user has not saved and takes the rest', async () => {
    const loads: ((values: Values) => void)[] = [];
    render(<StatusChooser loads={loads} send={() => Promise.resolve()} />);
    await act(async () => loads[0]({ name: 'Stored A', threshold: '70' }));
    type('name', 'Typed');
    click('Reload');
    await act(async () => loads[1]({ name: 'Stored A', threshold: '80' }));
    expect(shown()).toBe('Typed');
    expect(screen.getByText('unsaved')).toBeTruthy();
    click('Reload');
    await act(async () => loads[2]({ name: 'Typed', threshold: '80' }));
    expect(screen.getByText('clean')).toBeTruthy();
  });
});
