import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  setBridge,
  type AnalyticsClusterRoi,
  type AnalyticsOverview,
  type AnalyticsStatus,
  type AnalyticsTotals,
} from '../../bridge';
import { deferred, fakeBridge, type FakeDoor } from '../../testing/fakeDoor';
import { AnalyticsScreen } from './AnalyticsScreen';
import { ArticleReport } from './ArticleReport';

let door: FakeDoor;

const totals = (over: Partial<AnalyticsTotals> = {}): AnalyticsTotals => ({
  total_pageviews: 0,
  total_sessions: 0,
  total_users: 0,
  avg_bounce_rate: 0,
  total_clicks: 0,
  total_impressions: 0,
  avg_position: 0,
  total_conversions: 0,
  ...over,
});

const status = (over: Partial<AnalyticsStatus> = {}): AnalyticsStatus => ({
  connected: false,
  service_account_email: null,
  property_id: null,
  search_console_url: null,
  connected_at: null,
  last_synced_at: null,
  sync_status: null,
  last_sync: null,
  last_error: null,
  has_data: false,
  metric_rows: 0,
  roi_config: {
    conversion_value: 25,
    cost_per_article: 0.05,
    cost_per_pillar: 0.2,
    currency: 'EUR',
  },
  ...over,
});

const overview: AnalyticsOverview = {
  days: 30,
  summary: totals({ total_pageviews: 9_999, avg_position: 8 }),
  prev_summary: totals({ total_pageviews: 0, avg_position: 12 }),
  daily_trend: [
    { date: '2026-12-10', pageviews: 9_999, sessions: 1, users: 1, clicks: 3, impressions: 9 },
  ],
  top_articles: [],
  top_pages: [],
  underperforming: [],
  position_changes: [
    { article_id: 1, title: 'Climbed', current_position: 8, previous_position: 12, change: 4 },
    { article_id: 2, title: 'Fresh', current_position: 5, previous_position: null, change: null },
  ],
};

const roi: AnalyticsClusterRoi = {
  days: 30,
  currency: 'EUR',
  clusters: [
    {
      cluster_id: 1,
      name: 'Paid',
      article_count: 3,
      pageviews: 10_000,
      clicks: 5,
      conversions: 2,
      cost: 0.3,
      revenue: 1234.5,
      currency: 'EUR',
      has_data: true,
      roi_percentage: -12.5,
    },
    {
      cluster_id: 2,
      name: 'Quiet',
      article_count: 2,
      pageviews: 0,
      clicks: 0,
      conversions: 0,
      cost: 0.1,
      revenue: 0,
      currency: 'EUR',
      has_data: false,
      roi_percentage: -100,
    },
  ],
};

beforeEach(() => {
  const fake = fakeBridge();
  door = fake.door;
  setBridge(fake.bridge);
  door.handlers = {
    list_sites: () => [
      { id: 1, name: 'Alpha' },
      { id: 2, name: 'Beta' },
    ],
    analytics_status: ({ siteId }) =>
      siteId === 2
        ? status({
            roi_config: {
              conversion_value: 40,
              cost_per_article: 1,
              cost_per_pillar: 3,
              currency: 'USD',
            },
          })
        : status(),
    analytics_overview: () => overview,
    analytics_cluster_roi: () => roi,
    analytics_connect: () => ({ ok: true }),
  };
});

afterEach(() => {
  cleanup();
  setBridge(null);
});

const roiValues = () =>
  ['Conversion value', 'Cost / article', 'Cost / pillar', 'Currency'].map(
    (label) => (screen.getByLabelText(label) as HTMLInputElement).value,
  );

describe('the analytics screen', () => {
  it('asks no status and shows only the way to add a site without sites', async () => {
    door.handlers.list_sites = () => [];
    render(<AnalyticsScreen />);
    await screen.findByText('Add a site first.');
    expect(door.calls.map((c) => c.cmd)).not.toContain('analytics_status');
    expect(screen.queryByRole('button', { name: '30d' })).toBeNull();
  });

  it('compares with the previous window and marks each position change', async () => {
    render(<AnalyticsScreen />);
    const avg = (await screen.findByText('Avg position')).parentElement!;
    const badge = within(avg).getByText('-33.3%');
    expect(badge.className).toContain('tone-good');
    const views = screen.getByText('Pageviews', { selector: '.metric-label' }).parentElement!;
    expect(within(views).getByText('9,999')).toBeTruthy();
    expect(views.querySelector('.change-badge')).toBeNull();
    const climbed = screen.getByText('Climbed').closest('tr')!;
    expect(within(climbed).getByText('▲ +4.0').className).toBe('tone-good');
    const fresh = screen.getByText('Fresh').closest('tr')!;
    expect([...fresh.querySelectorAll('td')].map((td) => td.textContent)).toEqual([
      'Fresh',
      '5.0',
      '—',
      'new',
    ]);
  });

  it('shows ROI only for clusters with data, and amounts in the language shown', async () => {
    render(<AnalyticsScreen />);
    fireEvent.mouseDown(await screen.findByRole('tab', { name: 'Cluster ROI' }));
    const cells = (name: string) =>
      [...screen.getByText(name).closest('tr')!.querySelectorAll('td')].map((td) => td.textContent);
    await screen.findByText('Paid');
    expect(cells('Paid')).toEqual([
      'Paid',
      '3',
      '10.0K',
      '5',
      '2',
      'EUR 0.30',
      'EUR 1,234.50',
      '-12.5%',
    ]);
    expect(cells('Quiet').at(-1)).toBe('—');
    expect(screen.getByText('-12.5%').className).toBe('bad');
  });

  it("fills the ROI form with each site's own values", async () => {
    render(<AnalyticsScreen />);
    await screen.findByText('Connect Google Analytics 4');
    expect(roiValues()).toEqual(['25', '0.05', '0.2', 'EUR']);
    fireEvent.change(screen.getByRole('combobox', { name: 'Site' }), { target: { value: '2' } });
    await screen.findByDisplayValue('USD');
    expect(roiValues()).toEqual(['40', '1', '3', 'USD']);
  });

  it('connects only with a key and a property id, sent as typed', async () => {
    render(<AnalyticsScreen />);
    const connect = await screen.findByRole('button', { name: 'Connect' });
    fireEvent.change(screen.getByRole('textbox', { name: 'Service account JSON' }), {
      target: { value: '{"client_email":"a@b"}' },
    });
    const property = screen.getByRole('textbox', { name: /^GA4 property id/ });
    fireEvent.change(property, { target: { value: '   ' } });
    expect((connect as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(property, { target: { value: ' 123 ' } });
    fireEvent.click(connect);
    await screen.findByText('✓ Connected');
    expect(door.calls.find((c) => c.cmd === 'analytics_connect')!.args).toEqual({
      siteId: 1,
      credentials: '{"client_email":"a@b"}',
      propertyId: ' 123 ',
      searchConsoleUrl: null,
    });
    expect(
      (screen.getByRole('textbox', { name: 'Service account JSON' }) as HTMLTextAreaElement).value,
    ).toBe('');
  });
});

describe('the article report', () => {
  const answer = (pageviews: number) => ({
    article: {
      title: 'Trail shoes',
      article_type: 'pillar',
      content_intent: 'informational',
      cluster_name: null,
    },
    days: 90,
    summary: totals({ total_pageviews: pageviews }),
    daily: [],
    queries: [],
  });

  it('starts at 90 days and empties its figures while another window loads', async () => {
    const later = deferred<unknown>();
    door.handlers.analytics_article = ({ days }) => (days === 90 ? answer(1234) : later.promise);
    render(<ArticleReport articleId={8} onClose={() => {}} />);
    await screen.findByText('1,234');
    expect(screen.getByText('pillar · informational')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '7d' }));
    await screen.findByRole('heading', { name: 'Article analytics' });
    expect(screen.queryByText('1,234')).toBeNull();
    later.resolve(answer(56));
    await screen.findByText('56');
    expect(door.calls.filter((c) => c.cmd === 'analytics_article').map((c) => c.args)).toEqual([
      { articleId: 8, days: 90 },
      { articleId: 8, days: 7 },
    ]);
  });

  it('shows a failure inside its window, with Retry', async () => {
    door.handlers.analytics_article = () => Promise.reject('article not found');
    render(<ArticleReport articleId={404} onClose={() => {}} />);
    await screen.findByText('✗ The stored data could not be loaded: article not found');
    expect(screen.getByRole('button', { name: 'Retry' })).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Article analytics' })).toBeTruthy();
  });
});

describe('the service-account key', () => {
  it('takes the whole text of a chosen file in place of what was typed', async () => {
    render(<AnalyticsScreen />);
    const area = (await screen.findByRole('textbox', {
      name: 'Service account JSON',
    })) as HTMLTextAreaElement;
    fireEvent.change(area, { target: { value: 'typed before' } });
    const file = new File(['{"client_email":"bot@x"}\n'], 'key.json', { type: 'application/json' });
    const input = screen.getByLabelText('Service account JSON', { selector: 'input[type=file]' });
    fireEvent.change(input, { target: { files: [file] } });
    await screen.findByDisplayValue('{"client_email":"bot@x"}', { normalizer: (s) => s.trim() });
    expect(area.value).toBe('{"client_email":"bot@x"}\n');
  });
});
