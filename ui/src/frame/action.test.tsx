import { act, cleanup, render, screen, within } from '@testing-library/react';
import { useLayoutEffect, useRef, useState, type ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, call, setBridge, useLiveData } from '../bridge';
import { deferred, fakeBridge, type FakeDoor } from '../testing/fakeDoor';
import {
  ActionButton,
  ActionNotice,
  NO_CHOICE,
  STORES_NOTHING,
  actedOn,
  pending,
  useAction,
  type ActionOptions,
} from './action';
import { LanguageProvider, LanguageSwitch, loadTable } from '../i18n';
import { ElsewhereNotice, forgetTold, told, told as toldOf } from './elsewhere';
import { Modal } from './Modal';
import { LOAD_PATIENCE_MS } from './form';
import { useRowFocus } from './focus';

let door: FakeDoor;

beforeEach(() => {
  const fake = fakeBridge();
  door = fake.door;
  setBridge(fake.bridge);
});

afterEach(() => {
  cleanup();
  forgetTold();
  vi.useRealTimers();
  setBridge(null);
});

// A list whose rows share one delete action, as the screens have them.
function Rows({ ids, whileBusy }: { ids: number[]; whileBusy?: ActionOptions['whileBusy'] }) {
  const remove = useAction((id: number) => api.deleteCategory({ id }), {
    ...STORES_NOTHING,
    scope: NO_CHOICE,
    whileBusy,
  });
  return (
    <ul>
      {ids.map((id) => (
        <li key={id}>
          <ActionButton
            action={remove}
            busy={pending(remove, id)}
            onClick={() => void remove.run(id)}
          >
            {`Delete ${id}`}
          </ActionButton>
          <ActionNotice action={remove} shown={actedOn(remove, id)} />
        </li>
      ))}
    </ul>
  );
}

const press = (name: string) => act(() => screen.getByRole('button', { name }).click());

describe('an action a user starts', () => {
  it('is busy while it runs, sends nothing twice, and queues another row for after it', async () => {
    const answers = [deferred<null>(), deferred<null>()];
    door.handlers.delete_category = () =>
      answers[door.callsOf('delete_category').length - 1].promise;
    render(<Rows ids={[1, 2]} whileBusy="queue" />);
    const busy = (id: number) =>
      screen.getByRole('button', { name: `Delete ${id}` }).getAttribute('aria-busy');
    press('Delete 1');
    press('Delete 1');
    press('Delete 2');
    press('Delete 2');
    expect(door.callsOf('delete_category')).toEqual([{ cmd: 'delete_category', args: { id: 1 } }]);
    expect([busy(1), busy(2)]).toEqual(['true', 'true']);
    expect(screen.queryByText(/✗/)).toBeNull();
    await act(async () => answers[0].resolve(null));
    expect(door.callsOf('delete_category').map((c) => c.args)).toEqual([{ id: 1 }, { id: 2 }]);
    expect([busy(1), busy(2)]).toEqual([null, 'true']);
    await act(async () => answers[1].resolve(null));
    expect([busy(1), busy(2)]).toEqual([null, null]);
  });

  it('sends a queued press with what was chosen when it was pressed', async () => {
    const first = deferred<number>();
    door.handlers.add_style_document = () =>
      door.callsOf('add_style_document').length === 1 ? first.promise : 2;
    function Upload({ siteId }: { siteId: number }) {
      const add = useAction((name: string) => call('add_style_document', { siteId, name }), {
        ...STORES_NOTHING,
        scope: NO_CHOICE,
        whileBusy: 'queue',
      });
      return (
        <>
          <button type="button" onClick={() => void add.run('a.md')}>
            A
          </button>
          <button type="button" onClick={() => void add.run('b.md')}>
            B
          </button>
        </>
      );
    }
    const { rerender } = render(<Upload siteId={1} />);
    press('A');
    press('B');
    rerender(<Upload siteId={2} />);
    await act(async () => first.resolve(1));
    expect(door.callsOf('add_style_document').map((c) => c.args)).toEqual([
      { siteId: 1, name: 'a.md' },
      { siteId: 1, name: 'b.md' },
    ]);
  });

  it('refuses a press from elsewhere while it runs, saying why, and sends the next one', async () => {
    const answer = deferred<null>();
    door.handlers.delete_category = () => answer.promise;
    render(<Rows ids={[1, 2]} />);
    press('Delete 1');
    press('Delete 2');
    expect(door.callsOf('delete_category')).toHaveLength(1);
    const refusal = screen.getByText(
      '✗ Still busy with the previous one: press again once it has finished.',
    );
    expect(refusal.closest('li')?.textContent).toContain('Delete 2');
    await act(async () => answer.resolve(null));
    door.handlers.delete_category = () => null;
    press('Delete 2');
    await act(async () => {});
    expect(door.callsOf('delete_category').map((c) => c.args)).toEqual([{ id: 1 }, { id: 2 }]);
    expect(screen.queryByText(/✗/)).toBeNull();
  });

  it('shows its failure at the row acted on, and forgets it on the next run', async () => {
    door.handlers.delete_category = () => Promise.reject('Other entries still refer to this entry');
    render(<Rows ids={[1, 2]} />);
    press('Delete 2');
    const shown = await screen.findByText('✗ Other entries still refer to this entry');
    expect(shown.closest('li')?.textContent).toContain('Delete 2');
    expect(screen.getAllByText(/✗/)).toHaveLength(1);

    door.handlers.delete_category = () => null;
    press('Delete 2');
    await act(async () => {});
    expect(screen.queryByText(/✗/)).toBeNull();
  });

  it('says it has not been answered after the patience of a load, and takes the late answer', async () => {
    vi.useFakeTimers();
    const answer = deferred<null>();
    door.handlers.delete_category = () => answer.promise;
    render(<Rows ids={[1]} />);
    press('Delete 1');
    await act(() => vi.advanceTimersByTimeAsync(LOAD_PATIENCE_MS - 100));
    expect(screen.queryByText(/✗/)).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(screen.getByText('✗ Quillory has not answered yet.')).toBeTruthy();
    press('Delete 1');
    expect(door.callsOf('delete_category')).toHaveLength(1);
    await act(async () => answer.resolve(null));
    expect(screen.queryByText(/✗/)).toBeNull();
    expect(screen.getByRole('button', { name: 'Delete 1' }).getAttribute('aria-busy')).toBeNull();
  });
});

// A detection for the domain now chosen; what it found shows only once `run` answered.
function Detect({ domain, whileBusy }: { domain: string; whileBusy?: ActionOptions['whileBusy'] }) {
  const [found, setFound] = useState('');
  const detect = useAction((asked: string) => api.detectPlatform({ domain: asked }), {
    ...STORES_NOTHING,
    scope: domain,
    whileBusy,
  });
  return (
    <>
      <ActionButton
        action={detect}
        onClick={() =>
          void detect.run(domain).then((d) => {
            if (d) setFound(`${domain}: ${d.platform}`);
          })
        }
      >
        Detect
      </ActionButton>
      <button type="button" onClick={() => void detect.run(domain)}>
        Again
      </button>
      <ActionNotice action={detect} />
      <output>{found}</output>
    </>
  );
}

describe('an action for a choice', () => {
  // The answers, per domain asked, the test gives when it wants.
  let answers: Map<string, ReturnType<typeof deferred<unknown>>>;
  beforeEach(() => {
    answers = new Map();
    door.handlers.detect_platform = (args) => {
      const answer = deferred<unknown>();
      answers.set(String(args.domain), answer);
      return answer.promise;
    };
  });
  const found = () => screen.getByRole('status').textContent;
  const detectBusy = () => screen.getByRole('button', { name: 'Detect' }).getAttribute('aria-busy');
  const sent = () => door.callsOf('detect_platform').map((c) => c.args.domain);

  it.each([
    ['answers', (a: ReturnType<typeof deferred<unknown>>) => a.resolve({ platform: 'wordpress' })],
    ['fails', (a: ReturnType<typeof deferred<unknown>>) => a.reject('Timed out')],
  ])(
    "drops the old choice's answer when it %s, and sends for the new one at once",
    async (_how, settle) => {
      const { rerender } = render(<Detect domain="old.test" />);
      press('Detect');
      rerender(<Detect domain="new.test" />);
      expect(detectBusy()).toBeNull();
      press('Detect');
      expect(sent()).toEqual(['old.test', 'new.test']);
      await act(async () => settle(answers.get('old.test')!));
      expect(found()).toBe('');
      expect(screen.queryByText(/✗/)).toBeNull();
      expect(detectBusy()).toBe('true');
      await act(async () => answers.get('new.test')!.resolve({ platform: 'laravel' }));
      expect(found()).toBe('new.test: laravel');
      expect(detectBusy()).toBeNull();
    },
  );

  it('refuses a press that reaches it from elsewhere while it runs, and says so', async () => {
    render(<Detect domain="old.test" />);
    press('Detect');
    press('Again');
    expect(sent()).toEqual(['old.test']);
    expect(
      screen.getByText('✗ Still busy with the previous one: press again once it has finished.'),
    ).toBeTruthy();
    await act(async () => answers.get('old.test')!.resolve({ platform: 'wordpress' }));
    expect(screen.queryByText(/✗/)).toBeNull();
  });

  it('drops an answer that comes after the choice changed, though nothing was sent since', async () => {
    const { rerender } = render(<Detect domain="old.test" />);
    press('Detect');
    rerender(<Detect domain="new.test" />);
    await act(async () => answers.get('old.test')!.resolve({ platform: 'wordpress' }));
    expect(found()).toBe('');
    // Back on the old choice, nothing of the dropped run shows.
    rerender(<Detect domain="old.test" />);
    expect(detectBusy()).toBeNull();
    expect(screen.queryByText(/✗/)).toBeNull();
  });

  it('never sends a press queued for a choice left before its turn', async () => {
    const { rerender } = render(<Detect domain="old.test" whileBusy="queue" />);
    press('Detect');
    press('Again');
    rerender(<Detect domain="new.test" whileBusy="queue" />);
    await act(async () => answers.get('old.test')!.resolve({ platform: 'wordpress' }));
    expect(sent()).toEqual(['old.test']);
    expect(found()).toBe('');
  });
});

// A rule added for the site shown; the frame's place for outcomes of actions left beside it.
function AddRule({ site, whileBusy }: { site: string; whileBusy?: ActionOptions['whileBusy'] }) {
  const [added, setAdded] = useState('');
  const add = useAction((rule: string) => call('learning_add', { site, rule }), {
    what: told('The rule for {site} was not added', site, { site }),
    stale: () => void stale(site),
    scope: site,
    whileBusy,
  });
  return (
    <>
      <ActionButton
        action={add}
        onClick={() =>
          void add.run('Be brief').then((answer) => {
            if (answer !== undefined) setAdded(`✓ Rule added for ${site}`);
          })
        }
      >
        Add
      </ActionButton>
      <ActionNotice action={add} />
      <output>{added}</output>
    </>
  );
}
const stale = vi.fn<(site: string) => void>();

describe('an action the user has left', () => {
  let answers: ReturnType<typeof deferred<unknown>>[];
  beforeEach(() => {
    answers = [];
    stale.mockReset();
    door.handlers.learning_add = () => {
      const answer = deferred<unknown>();
      answers.push(answer);
      return answer.promise;
    };
  });
  const told = () => document.querySelector('[data-elsewhere]')?.textContent ?? '';
  const withFrame = (ui: ReactElement) => (
    <>
      <ElsewhereNotice />
      {ui}
    </>
  );

  type Leave = (rerender: (ui: ReactElement) => void) => void;
  const away: Leave = (rerender) => rerender(withFrame(<AddRule site="Beta" />));
  const awayAndBack: Leave = (rerender) => {
    away(rerender);
    rerender(withFrame(<AddRule site="Alpha" />));
  };
  it.each<[string, Leave, boolean]>([
    ['another choice, answered', away, true],
    ['another choice, failed', away, false],
    ['another choice and back, answered', awayAndBack, true],
    ['another choice and back, failed', awayAndBack, false],
  ])(
    'left for %s: a success marks the data stale and tells nothing, a failure is told elsewhere',
    async (_how, leave, succeeds) => {
      const { rerender } = render(withFrame(<AddRule site="Alpha" />));
      press('Add');
      leave(rerender);
      await act(async () => (succeeds ? answers[0].resolve(null) : answers[0].reject('Refused')));
      expect(stale).toHaveBeenCalledTimes(succeeds ? 1 : 0);
      expect(told()).toBe(succeeds ? '' : '✗ The rule for Alpha was not added: Refused Close');
      expect(screen.getByRole('status').textContent).toBe('');
      expect(screen.queryByText('✗ Refused')).toBeNull();
    },
  );

  it('told after its screen closed, with the screen gone: the failure above, a success silent', async () => {
    const { rerender } = render(withFrame(<AddRule site="Alpha" />));
    press('Add');
    rerender(withFrame(<p>Dashboard</p>));
    await act(async () => answers[0].reject('Refused'));
    expect(told()).toContain('✗ The rule for Alpha was not added: Refused');
    expect(stale).not.toHaveBeenCalled();
  });

  it('sends no press still queued once its screen has closed, and tells it was not sent', async () => {
    // Pressable while busy, as a form's Save is.
    function QueuedRule() {
      const add = useAction((rule: string) => call('learning_add', { site: 'Alpha', rule }), {
        what: toldOf('The rule for {site} was not added', 'Alpha', { site: 'Alpha' }),
        stale: null,
        scope: 'Alpha',
        whileBusy: 'queue',
      });
      return (
        <button type="button" onClick={() => void add.run('Be brief')}>
          Add
        </button>
      );
    }
    const { rerender } = render(withFrame(<QueuedRule />));
    press('Add');
    press('Add');
    rerender(withFrame(<p>Dashboard</p>));
    await act(async () => answers[0].resolve(null));
    expect(door.callsOf('learning_add')).toHaveLength(1);
    expect(told()).toBe(
      '✗ The rule for Alpha was not added: Its screen was closed before it was sent. Close',
    );
  });
});

describe('the choice an action serves', () => {
  it('is required: an action tied to none says so', () => {
    function Typed() {
      // @ts-expect-error: an action names the choice it serves
      useAction(() => Promise.resolve(1), STORES_NOTHING);
      useAction(() => Promise.resolve(1), { ...STORES_NOTHING, scope: NO_CHOICE });
      // @ts-expect-error: undefined is no choice
      useAction(() => Promise.resolve(1), { ...STORES_NOTHING, scope: undefined });
      return null;
    }
    render(<Typed />);
  });
});

describe('the focus after an action', () => {
  function Removable({ focus }: { focus?: () => HTMLElement | null }) {
    const [shown, setShown] = useState(true);
    const remove = useAction(() => call('delete_category', { id: 1 }).then(() => setShown(false)), {
      ...STORES_NOTHING,
      scope: NO_CHOICE,
      focus,
    });
    return (
      <>
        <h1 tabIndex={-1}>Categories</h1>
        <p id="next" tabIndex={-1}>
          Next
        </p>
        {shown && (
          <ActionButton action={remove} onClick={() => void remove.run()}>
            Remove
          </ActionButton>
        )}
      </>
    );
  }
  it.each<[string, (() => HTMLElement | null) | undefined, string]>([
    ['the target the action names', () => document.getElementById('next'), 'Next'],
    ['the heading of the main area', undefined, 'Categories'],
  ])('goes to %s when the pressed control is gone', async (_what, focus, lands) => {
    const answer = deferred<null>();
    door.handlers.delete_category = () => answer.promise;
    const main = document.createElement('main');
    main.id = 'main';
    document.body.append(main);
    render(<Removable focus={focus} />, { container: main });
    screen.getByRole('button', { name: 'Remove' }).focus();
    press('Remove');
    await act(async () => answer.resolve(null));
    expect(document.activeElement?.textContent).toBe(lands);
    main.remove();
  });
});

// A list that a load draws without the deleted row before the delete's answer is heard: the
// answer comes in the moment after that draw, before its effects have run.
function LostFirst({ onDrawn }: { onDrawn: (draw: (ids: string[]) => void) => void }) {
  const [rows, setRows] = useState(['a', 'b', 'c']);
  const list = useRef<HTMLUListElement>(null);
  const rowGone = useRowFocus(list);
  const remove = useAction(
    (id: string) => call('delete_category', { id }).then(() => rowGone(id)),
    { ...STORES_NOTHING, scope: NO_CHOICE },
  );
  useLayoutEffect(() => onDrawn(setRows), [onDrawn, rows]);
  return (
    <>
      <h1 tabIndex={-1}>Categories</h1>
      <ul ref={list}>
        {rows.map((id) => (
          <li key={id} data-id={id}>
            <ActionButton action={remove} onClick={() => void remove.run(id)}>
              {`Delete ${id}`}
            </ActionButton>
          </li>
        ))}
      </ul>
    </>
  );
}

describe('the focus after a row is deleted', () => {
  it('goes to the next row when a load took the row away just before the answer', async () => {
    const answer = deferred<null>();
    door.handlers.delete_category = () => answer.promise;
    const main = document.createElement('main');
    main.id = 'main';
    document.body.append(main);
    let draw: (ids: string[]) => void = () => {};
    render(
      <LostFirst
        onDrawn={(set) => {
          draw = set;
          // The draw without the row: the answer arrives before its effects run.
          if (!main.textContent?.includes('Delete b')) answer.resolve(null);
        }}
      />,
      { container: main },
    );
    screen.getByRole('button', { name: 'Delete b' }).focus();
    press('Delete b');
    // Drawn by the scheduler, as a load's answer is: not flushed at once.
    const wasActing = (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean })
      .IS_REACT_ACT_ENVIRONMENT;
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
    try {
      draw(['a', 'c']);
      // Settled: the answer heard, and the focus moved off the page and the deleted row.
      await vi.waitFor(() => {
        expect(main.querySelector('[aria-busy]')).toBeNull();
        expect(document.activeElement).not.toBe(document.body);
        expect(document.activeElement?.isConnected).toBe(true);
      });
    } finally {
      (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = wasActing;
    }
    expect(document.activeElement?.textContent).toBe('Delete c');
    main.remove();
  });
});

// Two sites' rules, each added for the site shown; the frame's list above them.
function Told({ site }: { site: string }) {
  return (
    <LanguageProvider>
      <LanguageSwitch />
      <ElsewhereNotice />
      <AddRule site={site} />
    </LanguageProvider>
  );
}

describe('the failures told of actions left', () => {
  let answers: ReturnType<typeof deferred<unknown>>[];
  beforeEach(() => {
    answers = [];
    door.handlers.learning_add = () => {
      const answer = deferred<unknown>();
      answers.push(answer);
      return answer.promise;
    };
  });
  afterEach(() => forgetTold());
  const told = () => screen.queryAllByRole('listitem').map((li) => li.textContent);

  it('are a list, none replacing another, each closed on its own, the focus staying in the screen', async () => {
    const { rerender } = render(<Told site="Alpha" />);
    press('Add');
    rerender(<Told site="Beta" />);
    press('Add');
    rerender(<Told site="Gamma" />);
    await act(async () => answers[0].reject('Refused'));
    await act(async () => answers[1].reject('Refused'));
    expect(told()).toEqual([
      '✗ The rule for Alpha was not added: Refused Close',
      '✗ The rule for Beta was not added: Refused Close',
    ]);
    act(() => screen.getAllByRole('button', { name: 'Close' })[0].click());
    expect(told()).toEqual(['✗ The rule for Beta was not added: Refused Close']);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));
  });

  it('are drawn in the language chosen now, not the one chosen when they were told', async () => {
    await loadTable('nl');
    const { rerender } = render(<Told site="Alpha" />);
    press('Add');
    rerender(<Told site="Beta" />);
    await act(async () => answers[0].reject('Refused'));
    expect(told()).toEqual(['✗ The rule for Alpha was not added: Refused Close']);
    act(() => screen.getByText('NL').click());
    expect(told()).toEqual(['✗ De regel voor Alpha is niet toegevoegd: Refused Sluiten']);
    act(() => screen.getByText('EN').click());
  });

  it('go once the same action succeeds on the same subject', async () => {
    const { rerender } = render(<Told site="Alpha" />);
    press('Add');
    rerender(<Told site="Beta" />);
    await act(async () => answers[0].reject('Refused'));
    expect(told()).toHaveLength(1);
    rerender(<Told site="Alpha" />);
    press('Add');
    await act(async () => answers[1].resolve(null));
    expect(told()).toEqual([]);
  });

  it('show above an open window, reachable inside it', async () => {
    const { rerender } = render(<Told site="Alpha" />);
    press('Add');
    rerender(
      <>
        <Told site="Beta" />
        <Modal title="New topic" onClose={() => {}}>
          <input aria-label="Name" />
        </Modal>
      </>,
    );
    await act(async () => answers[0].reject('Refused'));
    const dialog = screen.getByRole('dialog');
    expect(
      within(dialog)
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(['✗ The rule for Alpha was not added: Refused Close']);
    // Drawn once, in the topmost place.
    expect(told()).toHaveLength(1);
  });
});

describe('a press that starts work in the background', () => {
  function Suggest({ shownIn }: { shownIn: unknown }) {
    const start = useAction(() => call('site_ideas_generate', { siteId: 1 }), {
      ...STORES_NOTHING,
      scope: 1,
      shownIn,
    });
    return (
      <ActionButton action={start} onClick={() => void start.run()}>
        Suggest
      </ActionButton>
    );
  }
  it('is busy, and sends nothing again, until the data that shows the work is drawn anew', async () => {
    door.handlers.site_ideas_generate = () => null;
    const sites = [{ id: 1 }];
    const { rerender } = render(<Suggest shownIn={sites} />);
    const busy = () => screen.getByRole('button', { name: 'Suggest' }).getAttribute('aria-busy');
    press('Suggest');
    await act(async () => {});
    expect(busy()).toBe('true');
    press('Suggest');
    expect(door.callsOf('site_ideas_generate')).toHaveLength(1);
    rerender(<Suggest shownIn={[{ id: 1 }]} />);
    expect(busy()).toBeNull();
    press('Suggest');
    expect(door.callsOf('site_ideas_generate')).toHaveLength(2);
  });

  // As the screens have it: the sites read again on the core's change show the work.
  function SuggestOnSites() {
    const [, , sitesLoad] = useLiveData(api.listSites, []);
    return <Suggest shownIn={sitesLoad.answered} />;
  }
  it.each<[string, () => unknown]>([
    ['read anew', () => [{ id: 1 }]],
    ['failing to be read again', () => Promise.reject('database is locked')],
  ])('is free again once the data that shows the work answers, %s', async (_, reread) => {
    door.handlers.list_sites = () => [{ id: 1 }];
    door.handlers.site_ideas_generate = () => null;
    render(<SuggestOnSites />);
    await act(async () => {});
    const busy = () => screen.getByRole('button', { name: 'Suggest' }).getAttribute('aria-busy');
    press('Suggest');
    await act(async () => {});
    expect(busy()).toBe('true');
    door.handlers.list_sites = reread;
    await act(async () => door.emit('data-changed'));
    expect(busy()).toBeNull();
    press('Suggest');
    expect(door.callsOf('site_ideas_generate')).toHaveLength(2);
  });
});
