import { act, cleanup, render, screen } from '@testing-library/react';
import { useEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, fakeBridge, type FakeDoor } from '../testing/fakeDoor';
import { api } from './api';
import { setBridge } from './bridge';
import { LOAD_PATIENCE_MS, useLiveData, useScopedData } from './useLiveData';

let door: FakeDoor;

beforeEach(() => {
  const fake = fakeBridge();
  door = fake.door;
  setBridge(fake.bridge);
});

afterEach(() => {
  cleanup();
  setBridge(null);
});

// Lets pending promise callbacks and the renders they cause run.
const settle = () => act(async () => {});

function Sites() {
  const [sites] = useLiveData<{ name: string }[]>(() => api.listSites(), []);
  return (
    <p data-testid="sites">{sites.length === 0 ? 'none' : sites.map((s) => s.name).join(',')}</p>
  );
}

const shown = () => screen.getByTestId('sites').textContent;

// What a test does to a screen from outside: pick a site, type a search text, reload.
const controls = {
  pick: (_id: number) => {},
  type: (_text: string) => {},
  reload: () => {},
};

// The queue's briefs of the chosen site; they load again on reload, not on a new choice.
function Queue() {
  const [siteId, setSiteId] = useState(1);
  const [briefs, reload] = useLiveData<{ title: string }[]>(() => api.listBriefs({ siteId }), []);
  useEffect(() => {
    controls.pick = setSiteId;
    controls.reload = reload;
  }, [reload]);
  return <p data-testid="sites">{briefs[0]?.title ?? 'none'}</p>;
}

// Briefs found by a search text, loaded again whenever the text changes.
function Search() {
  const [search, setSearch] = useState('a');
  const [briefs] = useLiveData<{ title: string }[]>(() => api.listBriefs({ search }), [], [search]);
  useEffect(() => {
    controls.type = setSearch;
  }, []);
  return <p data-testid="sites">{briefs[0]?.title ?? 'none'}</p>;
}

describe('useLiveData', () => {
  it('keeps the initial value silently while the core fails, and fills in after it recovers', async () => {
    door.handlers.list_sites = () => Promise.reject('database is locked');
    render(<Sites />);
    await settle();
    expect(shown()).toBe('none');

    door.handlers.list_sites = () => [{ name: 'Tuinblog' }];
    act(() => door.emit('data-changed'));
    await settle();
    expect(shown()).toBe('Tuinblog');

    // A later failure keeps what is shown.
    door.handlers.list_sites = () => Promise.reject('database is locked');
    act(() => door.emit('data-changed'));
    await settle();
    expect(shown()).toBe('Tuinblog');
  });

  it.each([
    ['the newer answers last', [0, 1], ['first', 'second']],
    ['the newer answers first', [1, 0], ['second', 'second']],
  ])(
    'loads again on an event during the first load, and the newer load wins when %s',
    async (_name, order, seen) => {
      const answers = [deferred<unknown>(), deferred<unknown>()];
      let n = 0;
      door.handlers.list_sites = () => answers[n++].promise;
      render(<Sites />);
      await settle();
      act(() => door.emit('data-changed'));
      expect(door.callsOf('list_sites')).toHaveLength(2);

      const names = ['first', 'second'];
      for (const [i, which] of order.entries()) {
        answers[which].resolve([{ name: names[which] }]);
        await settle();
        expect(shown()).toBe(seen[i]);
      }
    },
  );

  it('keeps the newer data when an earlier load for an old selection answers late', async () => {
    const pending: Record<number, ReturnType<typeof deferred<unknown>>> = {
      1: deferred<unknown>(),
      2: deferred<unknown>(),
    };
    door.handlers.list_briefs = (args) => pending[args.siteId as number].promise;
    render(<Queue />);
    await settle();
    act(() => controls.pick(2));
    act(() => controls.reload());
    pending[2].resolve([{ title: 'briefs of 2' }]);
    await settle();
    pending[1].resolve([{ title: 'briefs of 1' }]);
    await settle();
    expect(shown()).toBe('briefs of 2');
  });

  it('keeps the newer data when a later load fails and an earlier one answers', async () => {
    const answers = [deferred<unknown>(), deferred<unknown>()];
    let n = 0;
    door.handlers.list_sites = () => answers[n++].promise;
    render(<Sites />);
    await settle();
    act(() => door.emit('data-changed'));
    answers[1].reject('database is locked');
    await settle();
    answers[0].resolve([{ name: 'first' }]);
    await settle();
    expect(shown()).toBe('first');
  });

  it('loads the new selection on reload, and not before', async () => {
    door.handlers.list_briefs = (args) => [{ title: `briefs of ${args.siteId}` }];
    render(<Queue />);
    await settle();
    expect(shown()).toBe('briefs of 1');

    act(() => controls.pick(2));
    await settle();
    expect(shown()).toBe('briefs of 1');
    expect(door.callsOf('list_briefs')).toHaveLength(1);

    act(() => controls.reload());
    await settle();
    expect(shown()).toBe('briefs of 2');
  });

  it('with a dependency list, loads again whenever a value in it changes', async () => {
    door.handlers.list_briefs = (args) => [{ title: `found ${args.search}` }];
    render(<Search />);
    await settle();
    act(() => controls.type('ab'));
    await settle();
    expect(shown()).toBe('found ab');
    act(() => controls.type('ab'));
    await settle();
    expect(door.callsOf('list_briefs')).toHaveLength(2);
  });

  it('leaves no listener behind when the screen goes before its registration completes', async () => {
    door.handlers.list_sites = () => [];
    door.registration = deferred<void>();
    const { unmount } = render(<Sites />);
    expect(door.subscriptions).toHaveLength(1);
    unmount();
    expect(door.removed).toHaveLength(0);

    door.registration.resolve();
    await settle();
    expect(door.removed).toEqual([{ event: 'data-changed', eventId: 100 }]);
    const before = door.callsOf('list_sites').length;
    door.emit('data-changed');
    expect(door.callsOf('list_sites')).toHaveLength(before);
  });

  it('removes its listener when the screen is left', async () => {
    door.handlers.list_sites = () => [];
    const { unmount } = render(<Sites />);
    await settle();
    unmount();
    expect(door.removed).toEqual([{ event: 'data-changed', eventId: 100 }]);
    door.emit('data-changed');
    expect(door.callsOf('list_sites')).toHaveLength(1);
  });
});

// The product pages of the chosen site, asked only once the site list is known.
function SiteRows({ ready }: { ready: boolean }) {
  const [siteId, setSiteId] = useState<number | null>(1);
  const [rows] = useScopedData<{ title: string }[], number | null>(
    (scope) => api.productArticlesList({ siteId: scope }),
    [],
    siteId,
    ready,
  );
  useEffect(() => {
    controls.pick = setSiteId;
  }, []);
  return <p data-testid="sites">{rows.map((r) => r.title).join(',') || 'none'}</p>;
}

describe('useScopedData', () => {
  it('asks nothing before the site list is known', async () => {
    door.handlers.product_articles_list = () => [{ title: 'a' }];
    const { rerender } = render(<SiteRows ready={false} />);
    await settle();
    expect(door.callsOf('product_articles_list')).toHaveLength(0);
    expect(shown()).toBe('none');
    rerender(<SiteRows ready />);
    await settle();
    expect(door.callsOf('product_articles_list')).toHaveLength(1);
    expect(shown()).toBe('a');
  });

  it("never shows the previous site's rows while the new site loads", async () => {
    const pending: Record<number, ReturnType<typeof deferred<unknown>>> = {
      1: deferred<unknown>(),
      2: deferred<unknown>(),
    };
    door.handlers.product_articles_list = (args) => pending[args.siteId as number].promise;
    render(<SiteRows ready />);
    pending[1].resolve([{ title: 'page of 1' }]);
    await settle();
    expect(shown()).toBe('page of 1');

    act(() => controls.pick(2));
    await settle();
    expect(shown()).toBe('none');
    pending[2].resolve([{ title: 'page of 2' }]);
    await settle();
    expect(shown()).toBe('page of 2');
  });
});

// The briefs of the picked site with where their load stands, as the screens show it.
function Watched() {
  const [siteId, setSiteId] = useState(1);
  const [briefs, , load] = useLiveData<{ title: string }[]>(
    () => api.listBriefs({ siteId }),
    [],
    [siteId],
  );
  useEffect(() => {
    controls.pick = setSiteId;
    controls.reload = load.retry;
  }, [load.retry]);
  return (
    <>
      <p data-testid="sites">{briefs[0]?.title ?? 'none'}</p>
      <p data-testid="load">{JSON.stringify([load.status, load.failure])}</p>
    </>
  );
}

const where = () => JSON.parse(screen.getByTestId('load').textContent ?? '') as string[];

describe('where a live load stands', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each<[string, (n: number) => unknown, string[]]>([
    ['answers', () => [{ title: 'a' }], ['ready', '']],
    ['fails', () => Promise.reject('database is locked'), ['failed', 'database is locked']],
    [
      'fails, and a reload answers',
      (n) => (n === 0 ? Promise.reject('database is locked') : [{ title: 'a' }]),
      ['ready', ''],
    ],
    [
      'answers, and a reload fails: what is shown stays',
      (n) => (n === 0 ? [{ title: 'a' }] : Promise.reject('database is locked')),
      ['ready', ''],
    ],
  ])('a first load that %s', async (what, answer, expected) => {
    let n = 0;
    door.handlers.list_briefs = () => answer(n++);
    render(<Watched />);
    expect(where()).toEqual(['loading', '']);
    await settle();
    if (what.includes('reload')) {
      act(() => door.emit('data-changed'));
      await settle();
    }
    expect(where()).toEqual(expected);
  });

  it('is late past its patience, still takes the answer, and starts afresh on Retry', async () => {
    vi.useFakeTimers();
    const answers = [deferred<unknown>(), deferred<unknown>()];
    let n = 0;
    door.handlers.list_briefs = () => answers[n++].promise;
    render(<Watched />);
    await act(() => vi.advanceTimersByTimeAsync(LOAD_PATIENCE_MS - 1));
    expect(where()).toEqual(['loading', '']);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(where()).toEqual(['failed', '']);

    act(() => controls.reload());
    expect(where()).toEqual(['loading', '']);
    await act(() => vi.advanceTimersByTimeAsync(LOAD_PATIENCE_MS - 1));
    expect(where()).toEqual(['loading', '']);
    // The first load answers late: it is taken.
    await act(async () => answers[0].resolve([{ title: 'late' }]));
    expect(where()).toEqual(['ready', '']);
    expect(shown()).toBe('late');
  });

  it("loads a new selection from the draw that shows it; the old selection's failure does not count", async () => {
    const pending: Record<number, ReturnType<typeof deferred<unknown>>> = {
      1: deferred<unknown>(),
      2: deferred<unknown>(),
    };
    door.handlers.list_briefs = (args) => pending[args.siteId as number].promise;
    render(<Watched />);
    act(() => controls.pick(2));
    expect(where()).toEqual(['loading', '']);
    pending[1].reject('database is locked');
    await settle();
    expect(where()).toEqual(['loading', '']);
    pending[2].resolve([{ title: 'briefs of 2' }]);
    await settle();
    expect(where()).toEqual(['ready', '']);

    // Back to the first: the answer kept for it does not make it ready again.
    act(() => controls.pick(1));
    expect(where()).toEqual(['loading', '']);
  });
});
