import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setBridge, type LearningOverview, type Lesson } from '../../bridge';
import { fakeBridge, type FakeDoor } from '../../testing/fakeDoor';
import { LearningScreen } from './LearningScreen';

let door: FakeDoor;

const lesson = (over: Partial<Lesson>): Lesson => ({
  id: 1,
  site_id: null,
  rule: 'Open every article with a concrete example.',
  rationale: '',
  check_type: '',
  source: 'quality',
  status: 'active',
  enabled: 1,
  confirmations: 1,
  used_n: 0,
  note: '',
  ...over,
});

const overview = (lessons: Lesson[]): LearningOverview => ({
  auto_learn: true,
  baseline: 80,
  last30: 81.25,
  prev30: 79,
  before_prompt_change: null,
  after_prompt_change: null,
  lessons,
  trend: [],
  suggestions: [],
  history: [],
});

beforeEach(() => {
  const fake = fakeBridge();
  door = fake.door;
  setBridge(fake.bridge);
  door.handlers = { list_sites: () => [] };
});

afterEach(() => {
  cleanup();
  setBridge(null);
});

const suggest = () => screen.getByRole('button', { name: 'Suggest an improvement' });

describe('the learned rules', () => {
  it.each([
    [
      'candidates only',
      [lesson({ status: 'candidate' }), lesson({ id: 2, status: 'candidate' })],
      true,
    ],
    ['an active rule switched off', [lesson({ enabled: 0 })], true],
    ['an active enabled rule', [lesson({ status: 'candidate' }), lesson({ id: 2 })], false],
  ])('with %s the suggestion button is disabled: %s', async (_name, lessons, disabled) => {
    door.handlers.learning_overview = () => overview(lessons);
    render(<LearningScreen />);
    await screen.findByText('Active rules');
    expect((suggest() as HTMLButtonElement).disabled).toBe(disabled);
  });

  it('shows the change of the last 30 and each rule its track record', async () => {
    door.handlers.learning_overview = () =>
      overview([
        lesson({
          check_type: 'content_completeness',
          used_n: 4,
          avg_score: 84.5,
          effect: 4.5,
          confirmations: 3,
        }),
        lesson({
          id: 2,
          rule: 'Never start with a definition.',
          effect: -2,
          avg_score: 78,
          used_n: 2,
        }),
      ]);
    render(<LearningScreen />);
    expect((await screen.findByText('(+2.3)')).className).toBe('good');
    expect(screen.getByText('81.3')).toBeTruthy();
    const [first, second] = screen.getAllByRole('listitem').map((li) => li.textContent);
    expect(first).toContain(
      'active quality · content completeness · confirmed 3× · used 4× · avg 84.5 (+4.5 vs baseline)',
    );
    // An empty check type leaves its item out.
    expect(second).toContain('active quality · confirmed 1× · used 2× · avg 78 (-2 vs baseline)');
  });
});
