import { useState } from 'react';
import {
  api,
  errorText,
  useLiveData,
  type LearningOverview,
  type Lesson,
  type Site,
} from '../../bridge';
import { Switch } from '../../components';
import { Loaded, Notice, Page, SitePicker, formatDateTime, useLoads } from '../../frame';
import { useLang } from '../../i18n';
import { canAddRule, shortScore, signed, weekHeights } from './scores';

const STATUS_COLOURS: Record<string, string> = { active: 'green', candidate: 'amber' };

// Shown in English in every language.
const EXPLANATION =
  'When an article scores badly, or you reject one with feedback, the optimizer writes short reusable rules and stores them in the vector database. The next articles get the most relevant rules in their prompt. Rules that do not help are switched off automatically.';

export function LearningScreen() {
  const { t, tn } = useLang();
  const [siteId, setSiteId] = useState<number | null>(null);
  const [sites, , sitesLoad] = useLiveData<Site[]>(api.listSites, []);
  const [overview, reload, overviewLoad] = useLiveData<LearningOverview | null>(
    () => api.learningOverview({ siteId }),
    null,
    [siteId],
  );
  const load = useLoads(sitesLoad, overviewLoad);
  const [notice, setNotice] = useState('');
  const [rule, setRule] = useState('');
  const [thinking, setThinking] = useState(false);

  // Every action reloads the overview when it succeeds; failures show the core's text.
  const act = (run: () => Promise<unknown>, success?: string, after?: () => void) =>
    run().then(
      () => {
        if (success) setNotice(`✓ ${success}`);
        after?.();
        reload();
      },
      (e) => setNotice(`✗ ${errorText(e)}`),
    );

  const picker = (
    <SitePicker sites={sites} load={sitesLoad} value={siteId} allLabel={t('All sites')} onChange={setSiteId} />
  );
  if (!overview || load.status === 'failed') {
    return <Page title={t('Learned rules')} actions={picker} load={{ ...load, drawn: false }} />;
  }

  const lessons = overview.lessons ?? [];
  const active = lessons.filter((l) => l.status === 'active' && l.enabled === 1).length;
  const candidates = lessons.filter((l) => l.status === 'candidate').length;
  const trend = [...(overview.trend ?? [])].reverse();
  const heights = weekHeights(trend);
  const pending = (overview.suggestions ?? []).filter((s) => s.status === 'pending');
  const history = overview.history ?? [];
  const delta =
    overview.last30 !== null &&
    overview.prev30 !== null &&
    overview.last30 !== undefined &&
    overview.prev30 !== undefined
      ? signed(overview.last30 - overview.prev30)
      : null;

  const suggest = () => {
    setThinking(true);
    void act(() => api.learningSuggestPrompt({ siteId }), t('Suggestion ready')).finally(() =>
      setThinking(false),
    );
  };

  return (
    <Page title={t('Learned rules')} actions={picker}>
      <p className="muted intro">{EXPLANATION}</p>
      <Notice text={notice} />
      {/* Another site's overview stays in sight, taking no input, until its own is in. */}
      <Loaded load={load} drawn>
        <div className="tiles tiles-4">
          <div className="card tile">
            <span className="tile-number">{shortScore(overview.last30)}</span>
            <span className="tile-label">
              {t('Quality, last 30 articles')}
              {delta && (
                <>
                  {' '}
                  <span className={delta.good ? 'good' : 'bad'}>({delta.text})</span>
                </>
              )}
            </span>
          </div>
          <div className="card tile">
            <span className="tile-number">{active}</span>
            <span className="tile-label">{t('Active rules')}</span>
          </div>
          <div className="card tile">
            <span className="tile-number amber">{candidates}</span>
            <span className="tile-label">{t('Waiting for confirmation')}</span>
          </div>
          <div className="card tile">
            <Switch
              view
              checked={overview.auto_learn}
              onChange={(enabled) => void act(() => api.learningSetAuto({ enabled }))}
            >
              {t('Learn automatically')}
            </Switch>
            <span className="muted small">
              {t('1 extra AI call per article below the threshold')}
            </span>
          </div>
        </div>

        <section className="card">
          <h2>{t('Quality per week')}</h2>
          {trend.length === 0 ? (
            <p className="muted">{t('No articles yet')}</p>
          ) : (
            <div className="bars">
              {trend.map((w, i) => (
                <div key={w.week} className="bar-column">
                  <div className="bar-track">
                    <div
                      className="bar"
                      style={{ height: `${heights[i] * 100}%` }}
                      title={tn(w.n, '{n} article', '{n} articles')}
                    />
                  </div>
                  <span className="bar-label small muted">{shortScore(w.avg)}</span>
                </div>
              ))}
            </div>
          )}
        </section>

        <section className="card">
          <div className="row-spread">
            <h2>{t('Improve the writing prompt')}</h2>
            <button
              type="button"
              className="button primary"
              disabled={thinking || active === 0}
              onClick={suggest}
            >
              {thinking ? t('Thinking…') : t('Suggest an improvement')}
            </button>
          </div>
          {pending.length === 0 ? (
            <p className="muted">
              {t(
                'Combines the active rules into better instructions for the "Write the article" step. Nothing changes until you apply it, and you can always roll back.',
              )}
            </p>
          ) : (
            pending.map((s) => (
              <div key={s.id} className="suggestion">
                <p>{s.reason}</p>
                <div className="columns-2">
                  <div>
                    <h3>{t('Now')}</h3>
                    <p className="keep-lines">
                      {s.current_text === '' ? t('(empty)') : s.current_text}
                    </p>
                  </div>
                  <div>
                    <h3>{t('Proposed')}</h3>
                    <p className="keep-lines">{s.proposed_text}</p>
                  </div>
                </div>
                <div className="button-row">
                  <button
                    type="button"
                    className="button primary"
                    onClick={() =>
                      void act(
                        () => api.learningApplySuggestion({ id: s.id }),
                        t('Applied to the pipeline'),
                      )
                    }
                  >
                    {t('Apply')}
                  </button>
                  <button
                    type="button"
                    className="button"
                    onClick={() => void act(() => api.learningDismissSuggestion({ id: s.id }))}
                  >
                    {t('Dismiss')}
                  </button>
                </div>
              </div>
            ))
          )}
          {history.length > 0 && (
            <>
              <h3>{t('Versions')}</h3>
              <ul className="plain-list">
                {history.map((h) => (
                  <li key={h.id}>
                    {formatDateTime(h.applied_at)}
                    {h.rolled_back ? (
                      <> — {t('rolled back')}</>
                    ) : (
                      <>
                        {' '}
                        <button
                          type="button"
                          className="link-button"
                          onClick={() =>
                            void act(() => api.learningRollback({ id: h.id }), t('Rolled back'))
                          }
                        >
                          {t('Roll back')}
                        </button>
                      </>
                    )}
                  </li>
                ))}
              </ul>
              {overview.before_prompt_change !== null &&
                overview.before_prompt_change !== undefined &&
                overview.after_prompt_change !== null &&
                overview.after_prompt_change !== undefined && (
                  <p className="muted">
                    {t('Average quality before the first change:')}{' '}
                    <strong>{shortScore(overview.before_prompt_change)}</strong>
                    {t(', after:')} <strong>{shortScore(overview.after_prompt_change)}</strong>{' '}
                    {t('(not a controlled test — other things changed too).')}
                  </p>
                )}
            </>
          )}
        </section>

        <section className="card">
          <div className="field-row">
            <input
              aria-label={t('Add your own rule')}
              value={rule}
              placeholder={t(
                'Add your own rule, e.g. "Open every article with a concrete example, never with a definition."',
              )}
              onChange={(e) => setRule(e.target.value)}
            />
            <button
              type="button"
              className="button primary"
              disabled={!canAddRule(rule)}
              onClick={() =>
                void act(
                  () => api.learningAdd({ siteId, rule }),
                  t('Rule added'),
                  () => setRule(''),
                )
              }
            >
              {t('Add')}
            </button>
          </div>
          {lessons.length === 0 ? (
            <p className="muted">
              {t(
                'No rules yet. They appear after an article scores below the quality threshold or you reject one with feedback.',
              )}
            </p>
          ) : (
            <ul className="plain-list rules">
              {lessons.map((l) => (
                <RuleRow
                  key={l.id}
                  lesson={l}
                  onPromote={() => void act(() => api.learningPromote({ id: l.id }))}
                  onToggle={() =>
                    void act(() => api.learningSetEnabled({ id: l.id, enabled: l.enabled !== 1 }))
                  }
                  onDelete={() => void act(() => api.learningDelete({ id: l.id }))}
                />
              ))}
            </ul>
          )}
        </section>
      </Loaded>
    </Page>
  );
}

function RuleRow({
  lesson: l,
  onPromote,
  onToggle,
  onDelete,
}: {
  lesson: Lesson;
  onPromote: () => void;
  onToggle: () => void;
  onDelete: () => void;
}) {
  const { t } = useLang();
  const effect = l.effect !== undefined && l.effect !== null ? signed(l.effect) : null;
  return (
    <li className={l.enabled === 1 ? 'rule' : 'rule faded'}>
      <div className="rule-main">
        <p className="rule-text">{l.rule}</p>
        <p className="small rule-details">
          <span className={`pill pill-${STATUS_COLOURS[l.status] ?? 'grey'}`}>{t(l.status)}</span>{' '}
          {t(l.source)}
          {l.check_type && <> · {t(l.check_type.replace(/_/g, ' '))}</>}
          {' · '}
          {t('confirmed {n}×', { n: l.confirmations })}
          {' · '}
          {t('used {n}×', { n: l.used_n })}
          {l.avg_score !== undefined && l.avg_score !== null && (
            <>
              {' · '}
              {t('avg')} {shortScore(l.avg_score)}
              {effect && (
                <span className={effect.good ? 'good' : 'bad'}>
                  {' ('}
                  {effect.text} {t('vs baseline')})
                </span>
              )}
            </>
          )}
          {l.note && <span className="bad"> {l.note}</span>}
        </p>
        {l.rationale && <p className="small muted">{l.rationale}</p>}
      </div>
      <div className="button-row">
        {l.status === 'candidate' && (
          <button type="button" className="button" onClick={onPromote}>
            {t('Activate')}
          </button>
        )}
        <button type="button" className="button" onClick={onToggle}>
          {l.enabled === 1 ? t('Turn off') : t('Turn on')}
        </button>
        <button type="button" className="icon-button" aria-label={t('Delete')} onClick={onDelete}>
          ✕
        </button>
      </div>
    </li>
  );
}
