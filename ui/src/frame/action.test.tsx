import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, setBridge } from '../bridge';
import { deferred, fakeBridge, type FakeDoor } from '../testing/fakeDoor';
import { ActionButton, ActionNotice, actedOn, useAction } from './action';
import { LOAD_PATIENCE_MS } from './form';

let door: FakeDoor;

beforeEach(() => {
  const fake = fakeBridge();
  door = fake.door;
  setBridge(fake.bridge);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  setBridge(null);
});

// A list whose rows share one delete action, as the screens have them.
function Rows({ ids }: { ids: number[] }) {
  const remove = useAction((id: number) => api.deleteCategory({ id }));
  return (
    <ul>
      {ids.map((id) => (
        <li key={id}>
          <ActionButton
            action={remove}
            busy={remove.busy && actedOn(remove, id)}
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
  it('is busy while it runs and a second press sends nothing', async () => {
    const answer = deferred<null>();
    door.handlers.delete_category = () => answer.promise;
    render(<Rows ids={[1, 2]} />);
    press('Delete 1');
    press('Delete 1');
    press('Delete 2');
    expect(door.callsOf('delete_category')).toEqual([{ cmd: 'delete_category', args: { id: 1 } }]);
    expect(screen.getByRole('button', { name: 'Delete 1' }).getAttribute('aria-busy')).toBe('true');
    expect(screen.getByRole('button', { name: 'Delete 2' }).getAttribute('aria-busy')).toBeNull();
    await act(async () => answer.resolve(null));
    expect(screen.getByRole('button', { name: 'Delete 1' }).getAttribute('aria-busy')).toBeNull();
    press('Delete 2');
    expect(door.callsOf('delete_category')).toHaveLength(2);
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
