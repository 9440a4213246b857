import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setBridge, type ResearchCluster, type ResearchSessionView } from '../../bridge';
import { DialogHost } from '../../frame';
import { fakeBridge, type FakeDoor } from '../../testing/fakeDoor';
import { ResearchScreen } from './ResearchScreen';

let door: FakeDoor;

const cluster = (over: Partial<ResearchCluster> = {}): ResearchCluster => ({
  id: 5,
  name: 'crm tools',
  description: 'Tools for customer relations',
  cluster_type: 'pillar',
  avg_opportunity_score: 64.4,
  keywords_count: 12,
  suggested_pillar_keyword: 'crm software',
  topic_id: null,
  topic_name: null,
  ...over,
});

const view = (over: Partial<ResearchSessionView> = {}): ResearchSessionView => ({
  session: {
    seeds: ['crm software'],
    site_name: 'Alpha',
    language: 'nl',
    country: 'nl',
    status: 'completed',
    error: null,
    keywords_discovered: 0,
  },
  in_progress: false,
  stats: { total_keywords: 0, avg_score: 0, clusters_count: 1 },
  score_distribution: { excellent: 0, good: 0, average: 0, low: 0 },
  clusters: [cluster()],
  categories: [{ id: 3, name: 'Software' }],
  keywords: [],
  total: 0,
  page_size: 50,
  ...over,
});

const keyword = {
  id: 1,
  keyword: 'crm gratis',
  source: 'suggest',
  depth: 1,
  paa_count: 2,
  ad_count: 0,
  intent_type: 'commercial',
  serp_weakness_score: 40,
  volume_proxy_score: null,
  cpc_proxy_score: 12.6,
  opportunity_score: 71.25,
  cluster_name: null,
};

const sites = [{ id: 1, name: 'Alpha', language: 'ja', country: 'jp' }];

beforeEach(() => {
  const fake = fakeBridge();
  door = fake.door;
  setBridge(fake.bridge);
  door.handlers = {
    list_sites: () => sites,
    kr_list_sessions: () => [
      {
        id: 9,
        seeds: ['crm software'],
        site_name: 'Alpha',
        language: 'nl',
        country: 'nl',
        keyword_count: 0,
        cluster_count: 0,
        created_at: '2025-03-10 10:00:00',
        status: 'completed',
        error: null,
      },
    ],
    kr_capabilities: () => ({ serper: true, llm: false }),
    kr_get_session: () => view(),
    kr_create_session: () => 9,
  };
});

afterEach(() => {
  cleanup();
  setBridge(null);
});

const openSession = async () => {
  render(<ResearchScreen />);
  fireEvent.click(await screen.findByText('crm software'));
  await screen.findByRole('button', { name: 'View' });
};
const lastQuery = () => door.callsOf('kr_get_session').at(-1)!.args;

describe('the new research form', () => {
  it('counts only real seed lines and starts with the site language first', async () => {
    render(<ResearchScreen />);
    fireEvent.click((await screen.findAllByRole('button', { name: '+ New research' }))[0]);
    await screen.findByText('Seed keywords (0/5)');
    const options = screen.getByLabelText('Language').querySelectorAll('option');
    expect([...options].slice(0, 2).map((o) => o.textContent)).toEqual(['ja', 'nl']);
    const seeds = screen.getByPlaceholderText(/crm software/);
    fireEvent.change(seeds, { target: { value: 'a\n b \n\n  \nc\nd\ne\nf' } });
    screen.getByText('Seed keywords (6/5)');
    const start = screen.getByRole('button', { name: 'Start research' }) as HTMLButtonElement;
    expect(start.disabled).toBe(true);

    fireEvent.change(seeds, { target: { value: 'crm software\n' } });
    fireEvent.change(screen.getByLabelText('Autosuggest depth (1-3)'), { target: { value: '' } });
    door.handlers.kr_create_session = () => {
      throw 'Max depth must be between 1 and 3';
    };
    fireEvent.click(start);
    await screen.findByText('✗ Max depth must be between 1 and 3');
    expect(door.callsOf('kr_create_session')[0].args).toEqual({
      siteId: 1,
      seeds: ['crm software'],
      language: 'ja',
      country: 'jp',
      maxDepth: 0,
      maxKeywords: 150,
      maxSerpAnalysis: 75,
    });
  });
});

describe('leaving the new research form', () => {
  it('asks before typed seeds are dropped by Back, and Cancel keeps them', async () => {
    render(
      <>
        <ResearchScreen />
        <DialogHost />
      </>,
    );
    fireEvent.click((await screen.findAllByRole('button', { name: '+ New research' }))[0]);
    const seeds = await screen.findByPlaceholderText(/crm software/);
    fireEvent.focus(seeds);
    fireEvent.input(seeds, { target: { value: 'crm software' } });
    fireEvent.click(screen.getByRole('button', { name: '← Back' }));
    await screen.findByText('You have unsaved changes. Leave without saving?');
    await act(async () => screen.getByRole('button', { name: 'Cancel' }).click());
    expect((screen.getByPlaceholderText(/crm software/) as HTMLTextAreaElement).value).toBe(
      'crm software',
    );
    fireEvent.click(screen.getByRole('button', { name: '← Back' }));
    await act(async () => (await screen.findByRole('button', { name: 'OK' })).click());
    await screen.findAllByRole('button', { name: '+ New research' });
  });
});

describe('a session view', () => {
  it('while running hides Delete, disables promotion and waits for keywords', async () => {
    door.handlers.kr_get_session = () =>
      view({
        in_progress: true,
        session: { ...view().session, status: 'analyzing', keywords_discovered: 7 },
      });
    await openSession();
    screen.getByText(
      'Research is running (analyzing). 7 keywords found so far. Results update automatically.',
    );
    expect(screen.queryByRole('button', { name: 'Delete' })).toBeNull();
    expect(
      (screen.getByRole('button', { name: 'Promote to topic' }) as HTMLButtonElement).disabled,
    ).toBe(true);
    screen.getByText('Keywords will appear here…');

    door.handlers.kr_get_session = () => view({ total: 1, keywords: [keyword] });
    act(() => door.emit('data-changed'));
    await screen.findByText('crm gratis');
    screen.getByText('suggest · depth 1 · 2 PAA');
    expect(screen.getByText('71.3').className).toBe('score-green');
    screen.getByRole('button', { name: 'Delete' });
  });

  it('flips the sort of the current column and goes back to page 1', async () => {
    door.handlers.kr_get_session = () => view({ total: 120, keywords: [keyword] });
    await openSession();
    fireEvent.click(await screen.findByRole('button', { name: 'Next →' }));
    await waitFor(() => expect(lastQuery().page).toBe(2));
    fireEvent.click(screen.getByRole('button', { name: 'Score ↓' }));
    await waitFor(() =>
      expect(lastQuery()).toMatchObject({ sortBy: 'opportunity_score', sortDir: 'asc', page: 1 }),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Keyword' }));
    await waitFor(() => expect(lastQuery()).toMatchObject({ sortBy: 'keyword', sortDir: 'desc' }));
    fireEvent.click(screen.getByRole('button', { name: 'Next →' }));
    fireEvent.change(screen.getByLabelText('Any score'), { target: { value: '50' } });
    await waitFor(() => expect(lastQuery()).toMatchObject({ minScore: 50, page: 1 }));
  });

  it('hides the pager for one page', async () => {
    door.handlers.kr_get_session = () => view({ total: 50 });
    await openSession();
    expect(screen.queryByRole('button', { name: 'Next →' })).toBeNull();
  });

  it('keeps the promotion fields over Cancel and sends null for empty ones', async () => {
    door.handlers.kr_promote_cluster = () => null;
    await openSession();
    fireEvent.click(screen.getByRole('button', { name: 'Promote to topic' }));
    fireEvent.change(screen.getByLabelText('min'), { target: { value: '4' } });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Promote to topic' }));
    expect((screen.getByLabelText('min') as HTMLInputElement).value).toBe('4');
    fireEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    await screen.findByText('✓ Topic created, cluster generation started (see Topics)');
    expect(door.callsOf('kr_promote_cluster')[0].args).toEqual({
      sessionId: 9,
      clusterId: 5,
      categoryId: null,
      clusterMin: 4,
      clusterMax: null,
    });
  });

  it('asks inline before deleting and then returns to the list', async () => {
    door.handlers.kr_delete_session = () => null;
    await openSession();
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    fireEvent.click(screen.getByRole('button', { name: 'Yes, delete' }));
    await screen.findByRole('button', { name: '+ New research' });
    expect(door.callsOf('kr_delete_session').map((c) => c.args)).toEqual([{ id: 9 }]);
  });

  it('marks a promoted cluster whose topic is gone as promoted', async () => {
    door.handlers.kr_get_session = () => view({ clusters: [cluster({ topic_id: 4 })] });
    await openSession();
    screen.getByText('✓ Topic: promoted');
  });
});
