import { useRef, useState } from 'react';
import {
  api,
  useLiveData,
  useScopedData,
  type LearningOverview,
  type Lesson,
  type Site,
} from '../../bridge';
import { Switch } from '../../components';
import {
  ActionButton,
  ActionNotice,
  Loaded,
  Notice,
  Page,
  SitePicker,
  actedOn,
  formatDateTime,
  useAction,
  useDraft,
  useLoads,
  useRowFocus,
  type Action,
  told,
  words,
  NO_CHOICE,
} from '../../frame';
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
  // Only the chosen site's overview is shown: another's, answering late, never is.
  const [overview, reload, overviewLoad] = useScopedData<LearningOverview | null, number | null>(
    (id) => api.learningOverview({ siteId: id }),
    null,
    siteId,
  );
  const load = useLoads(sitesLoad, overviewLoad);
  const [notice, setNotice] = useState('');
  // The rule typed belongs to the site it was typed for: another site asks first.
  const draft = useDraft({ rule: '' }, { name: 'learned rule', choice: siteId });
  const rule = draft.form.rule;

  // Every action reloads the overview when it succeeds, with its success in the notice; a
  // failure shows where the action was started. An action for a site the user has left tells
  // its failure above the screen and nothing on the site now shown.
  // Kept as words: a failure told later reads in the language chosen then.
  const siteName =
    siteId === null ? words('All sites') : (sites.find((s) => s.id === siteId)?.name ?? '');
  const site = siteId ?? 'all';
  const onSite = { scope: siteId, stale: reload };
  const done =
    (success?: string) =>
    (answer: unknown): void => {
      if (answer === undefined) return;
      if (success) setNotice(`✓ ${success}`);
      reload();
    };
  const setAuto = useAction(
    (enabled: boolean) => api.learningSetAuto({ enabled }).then(() => true),
    { scope: NO_CHOICE, what: told('Automatic learning was not switched', 'auto'), stale: reload },
  );
  const suggest = useAction(() => api.learningSuggestPrompt({ siteId }).then(() => true), {
    ...onSite,
    what: told('No improvement was suggested for {site}', site, { site: siteName }),
  });
  const decide = useAction(
    (id: number, apply: boolean) =>
      (apply ? api.learningApplySuggestion({ id }) : api.learningDismissSuggestion({ id })).then(
        () => true,
      ),
    {
      ...onSite,
      what: (id: number) =>
        told('The suggestion for {site} was not decided', id, { site: siteName }),
    },
  );
  const rollBack = useAction((id: number) => api.learningRollback({ id }).then(() => true), {
    ...onSite,
    what: (id: number) =>
      told('The pipeline change for {site} was not rolled back', id, { site: siteName }),
  });
  // Add is disabled once the field is emptied: the field takes the focus for the next rule.
  const ruleField = useRef<HTMLInputElement>(null);
  const add = useAction(
    draft.sending(({ rule: text }) => api.learningAdd({ siteId, rule: text }).then(() => true)),
    { ...onSite, what: told('The rule for {site} was not added', site, { site: siteName }) },
  );
  // The rule "Rule added" is about: once it is deleted, the notice goes with it.
  const addedRule = useRef<string | null>(null);
  const onAdd = () => {
    const sent = rule;
    void add.run().then((answer) => {
      if (answer === undefined) return;
      ruleField.current?.focus();
      addedRule.current = sent;
      done(t('Rule added'))(answer);
    });
  };
  // A deleted rule's row goes with the reload: the focus goes on to its neighbour.
  const rules = useRef<HTMLUListElement>(null);
  const ruleGone = useRowFocus(rules);
  const change = useAction(
    (l: Lesson, how: 'promote' | 'toggle' | 'delete') =>
      (how === 'promote'
        ? api.learningPromote({ id: l.id })
        : how === 'toggle'
          ? api.learningSetEnabled({ id: l.id, enabled: l.enabled !== 1 })
          : api.learningDelete({ id: l.id }).then(() => {
              ruleGone(l.id);
              if (addedRule.current === l.rule) {
                addedRule.current = null;
                setNotice('');
              }
            })
      ).then(() => true),
    {
      ...onSite,
      what: (l: Lesson) => told('The rule "{rule}" was not changed', l.id, { rule: l.rule }),
    },
  );

  const picker = (
    <SitePicker
      sites={sites}
      load={sitesLoad}
      value={siteId}
      allLabel={t('All sites')}
      onChange={(id) =>
        draft.drop(() => {
          // A notice is about the site it was shown for.
          setNotice('');
          setSiteId(id);
        })
      }
    />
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

  return (
    <Page title={t('Learned rules')} actions={picker}>
      <p className="muted intro">{EXPLANATION}</p>
      <Notice text={notice} />
      {/* A reload of the same site keeps its overview in sight, taking no input. */}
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
              disabled={setAuto.busy}
              onChange={(enabled) => void setAuto.run(enabled).then(done())}
            >
              {t('Learn automatically')}
            </Switch>
            <span className="muted small">
              {t('1 extra AI call per article below the threshold')}
            </span>
            <ActionNotice action={setAuto} />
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
            <ActionButton
              action={suggest}
              className="button primary"
              disabled={active === 0}
              onClick={() => void suggest.run().then(done(t('Suggestion ready')))}
            >
              {suggest.busy ? t('Thinking…') : t('Suggest an improvement')}
            </ActionButton>
          </div>
          <ActionNotice action={suggest} />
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
                  <ActionButton
                    action={decide}
                    busy={decide.busy && actedOn(decide, s.id) && decide.args?.[1] === true}
                    className="button primary"
                    onClick={() =>
                      void decide.run(s.id, true).then(done(t('Applied to the pipeline')))
                    }
                  >
                    {t('Apply')}
                  </ActionButton>
                  <ActionButton
                    action={decide}
                    busy={decide.busy && actedOn(decide, s.id) && decide.args?.[1] === false}
                    onClick={() => void decide.run(s.id, false).then(done())}
                  >
                    {t('Dismiss')}
                  </ActionButton>
                </div>
                <ActionNotice action={decide} shown={actedOn(decide, s.id)} />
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
                        <ActionButton
                          action={rollBack}
                          busy={rollBack.busy && actedOn(rollBack, h.id)}
                          className="link-button"
                          onClick={() => void rollBack.run(h.id).then(done(t('Rolled back')))}
                        >
                          {t('Roll back')}
                        </ActionButton>
                      </>
                    )}
                    <ActionNotice action={rollBack} shown={actedOn(rollBack, h.id)} />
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
              ref={ruleField}
              aria-label={t('Add your own rule')}
              value={rule}
              placeholder={t(
                'Add your own rule, e.g. "Open every article with a concrete example, never with a definition."',
              )}
              onChange={(e) => draft.set('rule', e.target.value)}
            />
            <ActionButton
              action={add}
              className="button primary"
              disabled={!canAddRule(rule)}
              onClick={onAdd}
            >
              {t('Add')}
            </ActionButton>
          </div>
          <ActionNotice action={add} />
          {lessons.length === 0 ? (
            <p className="muted">
              {t(
                'No rules yet. They appear after an article scores below the quality threshold or you reject one with feedback.',
              )}
            </p>
          ) : (
            <ul className="plain-list rules" ref={rules}>
              {lessons.map((l) => (
                <RuleRow key={l.id} lesson={l} change={change} done={done()} />
              ))}
            </ul>
          )}
        </section>
      </Loaded>
    </Page>
  );
}

// The rules share one action: a row shows it while it runs or failed for that row.
function RuleRow({
  lesson: l,
  change,
  done,
}: {
  lesson: Lesson;
  change: Action<[Lesson, 'promote' | 'toggle' | 'delete'], boolean>;
  // What follows the change's answer.
  done: (answer: boolean | undefined) => void;
}) {
  const { t } = useLang();
  const mine = change.args !== null && change.args[0].id === l.id;
  const button = (how: 'promote' | 'toggle' | 'delete') => ({
    action: change,
    busy: change.busy && mine && change.args?.[1] === how,
    onClick: () => void change.run(l, how).then(done),
  });
  const effect = l.effect !== undefined && l.effect !== null ? signed(l.effect) : null;
  return (
    <li className={l.enabled === 1 ? 'rule' : 'rule faded'} data-id={l.id}>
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
          <ActionButton {...button('promote')}>{t('Activate')}</ActionButton>
        )}
        <ActionButton {...button('toggle')}>
          {l.enabled === 1 ? t('Turn off') : t('Turn on')}
        </ActionButton>
        <ActionButton {...button('delete')} className="icon-button" aria-label={t('Delete')}>
          ✕
        </ActionButton>
      </div>
      <ActionNotice action={change} shown={mine} />
    </li>
  );
}
