import { act, cleanup, render, screen } from '@testing-library/react';
import { lazy, Suspense } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, setBridge, useLiveData, type LoadStatus } from '../bridge';
import { fakeBridge, type FakeDoor } from '../testing/fakeDoor';
import { useLoads } from './form';
import { EmptyState, Loaded } from './layout';
import { Opening } from './Opening';
import { ScreenBoundary } from './ScreenBoundary';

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

const settle = () => act(async () => {});

// A list screen of the one pattern: the sites, shown through `Loaded`.
function SiteList() {
  const [sites, , sitesLoad] = useLiveData<{ name: string }[]>(api.listSites, []);
  const load = useLoads(sitesLoad);
  return (
    <Loaded load={load}>
      {sites.length === 0 ? (
        <EmptyState>No sites connected yet.</EmptyState>
      ) : (
        <p>{sites.map((s) => s.name).join(',')}</p>
      )}
    </Loaded>
  );
}

describe('a list that loads', () => {
  it('shows why its load failed with Retry, never its empty text, and loads on Retry', async () => {
    door.handlers.list_sites = () => Promise.reject('database is locked');
    render(<SiteList />);
    expect(screen.getByRole('status').textContent).toBe('Loading…');
    expect(screen.queryByText('No sites connected yet.')).toBeNull();
    await screen.findByText('✗ The stored data could not be loaded: database is locked');
    expect(screen.queryByText('No sites connected yet.')).toBeNull();

    door.handlers.list_sites = () => [];
    act(() => screen.getByRole('button', { name: 'Retry' }).click());
    await screen.findByText('No sites connected yet.');
    expect(screen.queryByRole('button', { name: 'Retry' })).toBeNull();
  });
});

describe('useLoads', () => {
  const of = (status: LoadStatus['status'], failure = ''): LoadStatus => ({
    status,
    failure,
    retry: vi.fn(),
    answered: 0,
  });
  let state: ReturnType<typeof useLoads>;
  function Both({ loads }: { loads: LoadStatus[] }) {
    state = useLoads(...loads);
    return null;
  }

  it.each<[string, LoadStatus[], string, string]>([
    ['all answered', [of('ready'), of('ready')], 'ready', ''],
    ['one still loading', [of('ready'), of('loading')], 'loading', ''],
    [
      'one failed while another loads',
      [of('loading'), of('failed', 'database is locked')],
      'failed',
      'The stored data could not be loaded: database is locked',
    ],
    ['one late', [of('ready'), of('failed')], 'failed', 'The stored data has not arrived yet.'],
  ])('with %s', (_what, loads, status, error) => {
    render(<Both loads={loads} />);
    expect([state.status, state.error]).toEqual([status, error]);
    state.retry();
    for (const l of loads) expect(l.retry).toHaveBeenCalledTimes(l.status === 'failed' ? 1 : 0);
  });
});

describe('a window opened on a stored record', () => {
  it('shows at once, says why its load failed with Retry, and opens on the answer', async () => {
    let n = 0;
    door.handlers.get_cluster = () =>
      n++ === 0 ? Promise.reject('database is locked') : { name: 'Tents' };
    render(
      <Opening
        title="Camping"
        loader={() => api.getCluster({ id: 1 }) as Promise<unknown> as Promise<{ name: string }>}
        onClose={() => {}}
      >
        {(cluster) => <p>Opened {cluster.name}</p>}
      </Opening>,
    );
    expect(screen.getByRole('dialog', { name: 'Camping' })).toBeTruthy();
    await screen.findByText('✗ The stored data could not be loaded: database is locked');
    act(() => screen.getByRole('button', { name: 'Retry' }).click());
    await screen.findByText('Opened Tents');
  });
});

describe('a screen whose code cannot be fetched', () => {
  it('says so with a way to load the page again', async () => {
    const Gone = lazy(() =>
      Promise.reject(new Error('Failed to fetch dynamically imported module')),
    );
    // React reports the caught error on the console; the boundary is what is tested.
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <ScreenBoundary>
        <Suspense fallback={null}>
          <Gone />
        </Suspense>
      </ScreenBoundary>,
    );
    await settle();
    await screen.findByText('✗ This screen could not be loaded.');
    expect(screen.getByRole('button', { name: 'Reload' })).toBeTruthy();
    quiet.mockRestore();
  });
});
