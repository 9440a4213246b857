import { useState } from 'react';
import { api, type Id } from '../../bridge';
import { Loaded, Modal, useStored } from '../../frame';
import { useLang } from '../../i18n';
import { fixed, formatCount } from './formats';
import { BarChart, INDIGO, MetricCard, ReportTable, Section } from './parts';
import { WindowButtons } from './WindowButtons';

// One article's figures over a window of its own, from 90 days. It does not follow
// "data-changed": the figures stay as they were when asked.
export function ArticleReport({ articleId, onClose }: { articleId: Id; onClose: () => void }) {
  const { t, tc } = useLang();
  const [days, setDays] = useState(90);
  // An answer is shown only for the article and window it was asked for, so a change
  // empties the view until the next answer arrives.
  const load = useStored(() => api.analyticsArticle({ articleId, days }), [articleId, days]);
  const data = load.status === 'ready' ? load.data : undefined;
  const article = data?.article;
  const sum = data?.summary;
  return (
    <Modal title={article?.title ?? t('Article analytics')} onClose={onClose} wide>
      <div className="row report-head">
        <WindowButtons value={days} onChange={setDays} />
        {article && (
          <span className="small muted">
            {tc(article.article_type)}
            {' · '}
            {tc(article.content_intent)}
            {article.cluster_name && (
              <>
                {' · '}
                {t('cluster:')} {article.cluster_name}
              </>
            )}
          </span>
        )}
      </div>
      <Loaded load={load} drawn={false} />
      {data && sum && (
        <>
          <div className="metric-grid">
            <MetricCard label={t('Pageviews')} value={formatCount(sum.total_pageviews)} />
            <MetricCard label={t('Sessions')} value={formatCount(sum.total_sessions)} />
            <MetricCard label={t('Clicks')} value={formatCount(sum.total_clicks)} />
            <MetricCard label={t('Impressions')} value={formatCount(sum.total_impressions)} />
            <MetricCard label={t('Users')} value={formatCount(sum.total_users)} />
            <MetricCard label={t('Bounce')} value={`${fixed(sum.avg_bounce_rate)}%`} />
            <MetricCard label={t('Position')} value={fixed(sum.avg_position)} />
            <MetricCard label={t('Conversions')} value={sum.total_conversions} />
          </div>
          <Section title={t('Pageviews per day')}>
            <BarChart
              rows={data.daily}
              field="pageviews"
              colour={INDIGO}
              label={t('Pageviews')}
              title={t('Pageviews per day')}
              days={days}
            />
          </Section>
          <Section title={t('Search queries')}>
            {data.queries.length === 0 ? (
              <p className="muted">{t('No query data.')}</p>
            ) : (
              <ReportTable
                columns={[
                  [t('Query')],
                  [t('Clicks'), 'num'],
                  [t('Impr.'), 'num'],
                  [t('Position'), 'num'],
                  [t('CTR %'), 'num'],
                ]}
              >
                {data.queries.map((q) => (
                  <tr key={q.query}>
                    <td>{q.query}</td>
                    <td className="num">{q.clicks}</td>
                    <td className="num">{q.impressions}</td>
                    <td className="num">{fixed(q.position)}</td>
                    <td className="num">{fixed(q.ctr, 2)}</td>
                  </tr>
                ))}
              </ReportTable>
            )}
          </Section>
          <Section title={t('Daily metrics')}>
            <div className="scroll-box">
              <ReportTable
                columns={[
                  [t('Date')],
                  [t('Views'), 'num'],
                  [t('Sessions'), 'num'],
                  [t('Users'), 'num'],
                  [t('Clicks'), 'num'],
                  [t('Impr.'), 'num'],
                  [t('Position'), 'num'],
                  [t('Conv.'), 'num'],
                ]}
              >
                {data.daily.map((d) => (
                  <tr key={d.id}>
                    <td>{d.date}</td>
                    <td className="num">{d.pageviews}</td>
                    <td className="num">{d.sessions}</td>
                    <td className="num">{d.users}</td>
                    <td className="num">{d.clicks}</td>
                    <td className="num">{d.impressions}</td>
                    <td className="num">{fixed(d.avg_position)}</td>
                    <td className="num">{d.conversions}</td>
                  </tr>
                ))}
              </ReportTable>
            </div>
          </Section>
        </>
      )}
    </Modal>
  );
}
