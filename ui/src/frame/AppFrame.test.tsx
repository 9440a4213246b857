import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBridge } from '../bridge';
import { fakeBridge, type FakeDoor } from '../testing/fakeDoor';
import { AppFrame } from './AppFrame';
import type { ScreenProps } from './screen';

let mounts = 0;
const preloaded = vi.hoisted(() => vi.fn(() => Promise.resolve()));

// Stand-in screens that show what the frame hands them.
vi.mock('../screens', async () => {
  const { useState } = await import('react');
  const { sidebarItems } = await import('./sidebarItems');
  const unsaved = await import('./unsaved');
  const plain = (title: string) => () => <h1>{title}</h1>;
  const Queue = ({ openArticle }: ScreenProps) => (
    <>
      <h1>Queue</h1>
      <button onClick={() => openArticle(5)}>open 5</button>
      <button onClick={() => openArticle(6)}>open 6</button>
    </>
  );
  const Articles = ({ initialArticle }: ScreenProps) => {
    const [mount] = useState(() => ++mounts);
    return <h1>{`Articles ${initialArticle ?? 'list'} #${mount}`}</h1>;
  };
  const Updates = ({ updaterState }: ScreenProps) => <h1>{`Updates ${updaterState.version}`}</h1>;
  // A form that holds what is typed until it is saved.
  const Settings = () => {
    const { useUnsavedChanges } = unsaved;
    const [text, setText] = useState('');
    const [stored, setStored] = useState('');
    useUnsavedChanges(text !== stored);
    return (
      <>
        <h1>Settings</h1>
        <input aria-label="key" value={text} onChange={(e) => setText(e.target.value)} />
        <button onClick={() => setStored(text)}>save</button>
      </>
    );
  };
  return {
    screens: {
      ...Object.fromEntries(sidebarItems.map((s) => [s.id, plain(s.label)])),
      queue: Queue,
      articles: Articles,
      updates: Updates,
      settings: Settings,
    },
    preloadScreens: preloaded,
  };
});

let door: FakeDoor;

beforeEach(() => {
  mounts = 0;
  preloaded.mockClear();
  const fake = fakeBridge();
  door = fake.door;
  door.handlers['plugin:updater|check'] = () => null;
  setBridge(fake.bridge);
});

afterEach(() => {
  cleanup();
  setBridge(null);
  vi.useRealTimers();
});

const heading = () => screen.getByRole('heading', { level: 1 }).textContent;
const choose = (id: string) =>
  act(() => (document.querySelector(`[data-screen="${id}"]`) as HTMLButtonElement).click());
const press = (text: string) => act(() => screen.getByText(text).click());

describe('the frame', () => {
  it('starts on the dashboard and opens articles from the queue in a fresh screen each', () => {
    render(<AppFrame />);
    expect(heading()).toBe('Dashboard');
    choose('queue');
    press('open 5');
    expect(heading()).toBe('Articles 5 #1');
    choose('queue');
    press('open 6');
    expect(heading()).toBe('Articles 6 #2');
  });

  it('shows the list, not the last article, when Articles is chosen in the sidebar', () => {
    render(<AppFrame />);
    choose('queue');
    press('open 5');
    choose('dashboard');
    choose('articles');
    expect(heading()).toBe('Articles list #2');
  });

  it('asks before a screen drops what was typed, and only then', async () => {
    render(<AppFrame />);
    choose('settings');
    const unload = () => {
      const event = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(unload()).toBe(false);
    fireEvent.change(screen.getByLabelText('key'), { target: { value: 'sk-1' } });
    expect(unload()).toBe(true);
    choose('dashboard');
    await screen.findByText('You have unsaved changes. Leave without saving?');
    await act(async () => screen.getByText('Cancel').click());
    expect(heading()).toBe('Settings');
    expect(screen.getByLabelText<HTMLInputElement>('key').value).toBe('sk-1');
    choose('dashboard');
    await act(async () => (await screen.findByText('OK')).click());
    await screen.findByRole('heading', { name: 'Dashboard' });
    expect(unload()).toBe(false);
    // Saved: nothing to ask.
    choose('settings');
    fireEvent.change(screen.getByLabelText('key'), { target: { value: 'sk-2' } });
    press('save');
    choose('dashboard');
    expect(heading()).toBe('Dashboard');
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('starts the screen on show afresh when it is chosen again, and keeps it without asking while it holds unsaved work', async () => {
    render(<AppFrame />);
    choose('articles');
    expect(heading()).toBe('Articles list #1');
    choose('articles');
    expect(heading()).toBe('Articles list #2');
    choose('settings');
    fireEvent.change(screen.getByLabelText('key'), { target: { value: 'sk-1' } });
    choose('settings');
    await act(async () => {});
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.getByLabelText<HTMLInputElement>('key').value).toBe('sk-1');
  });

  it('shows the update badge once a check offers a version, and it leads to the panel', async () => {
    vi.useFakeTimers();
    door.handlers['plugin:updater|check'] = () => ({ rid: 1, version: '0.1.2', body: '' });
    render(<AppFrame />);
    expect(screen.queryByText(/Update available/)).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(4_000));
    press('Update available: v0.1.2');
    expect(heading()).toBe('Updates 0.1.2');
  });

  it('fetches the other screens once the first one has painted, not before', async () => {
    vi.useFakeTimers();
    render(<AppFrame />);
    expect(heading()).toBe('Dashboard');
    expect(preloaded).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(preloaded).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(preloaded).toHaveBeenCalledTimes(1);
  });
});
