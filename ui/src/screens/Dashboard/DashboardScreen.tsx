import { api, useLiveData, type Settings, type Site } from '../../bridge';
import { DayChart } from '../../components';
import { Page, useLoads, type ScreenId, type ScreenProps } from '../../frame';
import { useLang } from '../../i18n';
import {
  NO_STATS,
  averageQuality,
  countOf,
  lastWeek,
  needsSetup,
  scheduledArticles,
} from './stats';

export function DashboardScreen({ go }: ScreenProps) {
  const { t, tn } = useLang();
  const [sites, , sitesLoad] = useLiveData<Site[]>(api.listSites, []);
  const [settings, , settingsLoad] = useLiveData<Settings>(api.getSettings, {});
  const [stats, , statsLoad] = useLiveData(() => api.pipelineStats({ siteId: null }), NO_STATS);
  const load = useLoads(sitesLoad, settingsLoad, statsLoad);

  const tiles: [string, string | number, ScreenId][] = [
    [t('Connected sites'), sites.length, 'sites'],
    [t('Queued'), countOf(stats, 'pending'), 'queue'],
    [t('Writing'), countOf(stats, 'writing', 'quality_check', 'rewriting'), 'queue'],
    [t('Waiting for approval'), countOf(stats, 'pending_approval'), 'queue'],
    [t('Approved'), countOf(stats, 'approved'), 'queue'],
    [t('Published'), countOf(stats, 'published'), 'queue'],
    [t('Failed'), countOf(stats, 'failed'), 'queue'],
    [t('Average quality'), averageQuality(stats.articles), 'articles'],
  ];
  const week = lastWeek(stats.daily);
  const link = (label: string, to: ScreenId) => (
    <button type="button" className="link-button" onClick={() => go(to)}>
      {t(label)}
    </button>
  );

  return (
    <Page title={t('Dashboard')} load={load}>
      {needsSetup(sites.length, settings) && (
        <div className="card getting-started">
          <p>
            <strong>{t('Get started:')}</strong> {t('1) add your Claude or OpenAI key in')}{' '}
            {link('Settings', 'settings')}, {t('2) connect a WordPress site under')}{' '}
            {link('Sites', 'sites')},{' '}
            {t('3) add categories, then create topics or add keywords to the')}{' '}
            {link('Content queue', 'queue')}.
          </p>
        </div>
      )}
      <div className="tiles tiles-4">
        {tiles.map(([label, value, to]) => (
          <button key={label} type="button" className="card tile" onClick={() => go(to)}>
            <span className="tile-number">{value}</span>
            <span className="tile-label">{label}</span>
          </button>
        ))}
      </div>
      <div className="columns-2">
        <section className="card">
          <h2>{t('Last 7 days')}</h2>
          {stats.daily.length === 0 ? (
            <p className="muted">{t('No activity yet')}</p>
          ) : (
            <DayChart
              kind="bar"
              title={t('Last 7 days')}
              days={week.map((d) => d.day)}
              series={[
                { label: t('Briefs'), values: week.map((d) => d.total), colour: 'var(--accent)' },
              ]}
              tooltip={(i) => tn(week[i].total, '{n} brief', '{n} briefs')}
            />
          )}
        </section>
        <section className="card">
          <h2>{t('Per site')}</h2>
          <ul className="plain-list">
            {stats.sites.map((s) => (
              <li key={s.id} className="row-spread">
                <span>{s.name}</span>
                <span className="muted">
                  {t('{published}/{total} published · {n} to approve', {
                    published: s.published,
                    total: s.total,
                    n: s.pending_approval,
                  })}
                </span>
              </li>
            ))}
          </ul>
        </section>
      </div>
      <div className="card footer-card">
        <strong>{t('Computer off?')}</strong>{' '}
        {t(
          'Articles are written while this app is open. Write ahead ("days ahead" in Settings) and publish with a future date: WordPress then publishes them itself ({n} scheduled now).',
          { n: scheduledArticles(stats) },
        )}
      </div>
    </Page>
  );
}
