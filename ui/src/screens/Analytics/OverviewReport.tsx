import { api, useLiveData, type AnalyticsOverview, type Id } from '../../bridge';
import { EmptyState, Loaded, useLoads } from '../../frame';
import { useLang } from '../../i18n';
import { fixed, formatCount } from './formats';
import {
  AMBER,
  BarChart,
  INDIGO,
  LineChart,
  MetricCard,
  PositionChange,
  ReportTable,
  Section,
} from './parts';

export function OverviewReport({
  siteId,
  days,
  onOpenArticle,
}: {
  siteId: Id;
  days: number;
  onOpenArticle: (id: Id) => void;
}) {
  const { t } = useLang();
  const [data, , dataLoad] = useLiveData<AnalyticsOverview | null>(
    () => api.analyticsOverview({ siteId, days }),
    null,
    [siteId, days],
  );
  const load = useLoads(dataLoad);
  if (!data || load.status !== 'ready') return <Loaded load={load} />;
  if (data.daily_trend.length === 0 && data.top_pages.length === 0)
    return (
      <EmptyState>
        {t('No analytics data for this period yet. Connect Google Analytics and run a sync.')}
      </EmptyState>
    );

  const now = data.summary;
  const before = data.prev_summary;
  const link = (id: Id, title: string) => (
    <button type="button" className="link-button" onClick={() => onOpenArticle(id)}>
      {title}
    </button>
  );
  const pos = t('Position');

  return (
    <div className="report">
      <div className="metric-grid">
        <MetricCard
          label={t('Pageviews')}
          value={formatCount(now.total_pageviews)}
          current={now.total_pageviews}
          previous={before.total_pageviews}
        />
        <MetricCard
          label={t('Sessions')}
          value={formatCount(now.total_sessions)}
          current={now.total_sessions}
          previous={before.total_sessions}
        />
        <MetricCard
          label={t('Users')}
          value={formatCount(now.total_users)}
          current={now.total_users}
          previous={before.total_users}
        />
        <MetricCard
          label={t('Conversions')}
          value={formatCount(now.total_conversions)}
          current={now.total_conversions}
          previous={before.total_conversions}
        />
        <MetricCard
          label={t('Clicks (search)')}
          value={formatCount(now.total_clicks)}
          current={now.total_clicks}
          previous={before.total_clicks}
        />
        <MetricCard
          label={t('Impressions')}
          value={formatCount(now.total_impressions)}
          current={now.total_impressions}
          previous={before.total_impressions}
        />
        <MetricCard
          label={t('Avg position')}
          value={fixed(now.avg_position)}
          current={now.avg_position}
          previous={before.avg_position}
          inverse
        />
        <MetricCard
          label={t('Bounce rate')}
          value={`${fixed(now.avg_bounce_rate)}%`}
          current={now.avg_bounce_rate}
          previous={before.avg_bounce_rate}
          inverse
        />
      </div>
      <p className="small muted">
        {t('Change is relative to the previous {days} days.', { days })}
      </p>

      <Section title={t('Daily trend')}>
        <div className="columns-2">
          <div>
            <div className="small muted chart-caption">{t('Pageviews per day')}</div>
            <BarChart
              rows={data.daily_trend}
              field="pageviews"
              colour={INDIGO}
              label={t('Pageviews')}
              title={t('Pageviews per day')}
              days={days}
            />
          </div>
          <div>
            <div className="small chart-caption">
              <span style={{ color: INDIGO }}>━</span> {t('Clicks')}{' '}
              <span style={{ color: AMBER }}>━</span> {t('Impressions (scaled)')}
            </div>
            <LineChart
              rows={data.daily_trend}
              fields={[
                ['clicks', INDIGO, t('Clicks')],
                ['impressions', AMBER, t('Impressions')],
              ]}
              title={t('Daily trend')}
              days={days}
            />
          </div>
        </div>
      </Section>

      <Section title={t('Top articles')}>
        {data.top_articles.length === 0 ? (
          <p className="muted">{t('No page has been matched to an article yet.')}</p>
        ) : (
          <ReportTable
            columns={[
              [t('Article')],
              [t('Quality'), 'num'],
              [t('Pageviews'), 'num'],
              [t('Sessions'), 'num'],
              [t('Clicks'), 'num'],
              [t('Impr.'), 'num'],
              [pos, 'num'],
            ]}
          >
            {data.top_articles.map((a) => (
              <tr key={a.article_id}>
                <td>{link(a.article_id, a.title)}</td>
                <td className="num">{fixed(a.quality_score, 0)}</td>
                <td className="num">{formatCount(a.total_pageviews)}</td>
                <td className="num">{formatCount(a.total_sessions)}</td>
                <td className="num">{formatCount(a.total_clicks)}</td>
                <td className="num">{formatCount(a.total_impressions)}</td>
                <td className="num">{fixed(a.avg_position)}</td>
              </tr>
            ))}
          </ReportTable>
        )}
      </Section>

      <Section title={t('Top pages')}>
        <ReportTable
          columns={[
            [t('Page')],
            [t('Pageviews'), 'num'],
            [t('Sessions'), 'num'],
            [t('Clicks'), 'num'],
            [t('Impr.'), 'num'],
            [pos, 'num'],
          ]}
        >
          {data.top_pages.map((p) => (
            <tr key={p.page_path}>
              <td className="mono">{p.page_path}</td>
              <td className="num">{formatCount(p.total_pageviews)}</td>
              <td className="num">{formatCount(p.total_sessions)}</td>
              <td className="num">{formatCount(p.total_clicks)}</td>
              <td className="num">{formatCount(p.total_impressions)}</td>
              <td className="num">{fixed(p.avg_position)}</td>
            </tr>
          ))}
        </ReportTable>
      </Section>

      <Section title={t('Underperforming (quality ≥ 60, under 50 pageviews)')}>
        {data.underperforming.length === 0 ? (
          <p className="muted">{t('Nothing underperforming.')}</p>
        ) : (
          <ReportTable
            columns={[
              [t('Article')],
              [t('Quality'), 'num'],
              [t('Pageviews'), 'num'],
              [t('Clicks'), 'num'],
              [pos, 'num'],
            ]}
          >
            {data.underperforming.map((a) => (
              <tr key={a.article_id}>
                <td>{link(a.article_id, a.title)}</td>
                <td className="num">{fixed(a.quality_score, 0)}</td>
                <td className="num">{formatCount(a.total_pageviews)}</td>
                <td className="num">{formatCount(a.total_clicks)}</td>
                <td className="num">{fixed(a.avg_position)}</td>
              </tr>
            ))}
          </ReportTable>
        )}
      </Section>

      <Section title={t('Position changes (vs previous period)')}>
        {data.position_changes.length === 0 ? (
          <p className="muted">{t('No Search Console positions yet.')}</p>
        ) : (
          <ReportTable
            columns={[
              [t('Article')],
              [t('Now'), 'num'],
              [t('Before'), 'num'],
              [t('Change'), 'num'],
            ]}
          >
            {data.position_changes.map((p) => (
              <tr key={p.article_id}>
                <td>{link(p.article_id, p.title)}</td>
                <td className="num">{fixed(p.current_position)}</td>
                <td className="num">{fixed(p.previous_position)}</td>
                <td className="num">
                  <PositionChange change={p.change} />
                </td>
              </tr>
            ))}
          </ReportTable>
        )}
      </Section>
    </div>
  );
}
