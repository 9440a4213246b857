import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { setBridge } from '../../bridge';
import type { BriefProgressResult } from '../../bridge/types';
import { fakeBridge, type FakeDoor } from '../../testing/fakeDoor';
import { BriefProgress } from './BriefProgress';

let door: FakeDoor;

beforeEach(() => {
  vi.useFakeTimers();
  const fake = fakeBridge();
  door = fake.door;
  setBridge(fake.bridge);
});

afterEach(() => {
  cleanup();
  setBridge(null);
  vi.useRealTimers();
});

const RUNNING = [{ label: 'Write the article', status: 'running', note: '' }];

it.each<[string, boolean, BriefProgressResult]>([
  // The brief is marked as being written before its run has logged its start.
  ['writing, its run not begun', true, { status: 'writing', steps: [] }],
  ['writing', true, { status: 'writing', live: true, steps: RUNNING }],
  ['rewriting, its run not begun', true, { status: 'rewriting', steps: [] }],
  ['waiting for approval', false, { status: 'pending_approval', live: false, steps: RUNNING }],
  ['never written', false, { status: 'pending', steps: [] }],
])('the progress of a brief %s is asked for again after 1.5 s: %s', async (_name, again, first) => {
  const answers = [first, { status: 'writing', live: true, steps: RUNNING }];
  door.handlers.brief_progress = () => answers.shift();
  render(<BriefProgress briefId={7} status={first.status} compact />);
  await act(async () => {});
  await act(() => vi.advanceTimersByTimeAsync(1500));
  expect(door.callsOf('brief_progress')).toHaveLength(again ? 2 : 1);
  if (again) screen.getByText('0/1 ▶ Write the article');
});
