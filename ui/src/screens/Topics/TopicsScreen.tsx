import { useRef, useState } from 'react';
import { Sparkles } from 'lucide-react';
import {
  api,
  errorText,
  useLiveData,
  useScopedData,
  type Category,
  type Site,
  type Topic,
  type TopicRow,
} from '../../bridge';
import {
  ActionButton,
  ActionNotice,
  Loaded,
  Notice,
  Opening,
  Page,
  SitePicker,
  StatusBadge,
  actedOn,
  chosenSite,
  parseJsonOr,
  useAction,
  useLoads,
  useRowFocus,
  told,
} from '../../frame';
import { useLang } from '../../i18n';
import { isRunning, type Idea, type Job, intentLabel, stuckJob, toggledIdeas } from './topic';
import { TopicWindow, newTopic } from './TopicWindow';

interface SiteIdeas {
  status?: string;
  error?: string | null;
  suggestions?: Idea[];
}

// What a topic's row shows of its jobs: a failed one leaves the status as it was, with an error.
const stateOf = (topic: TopicRow) => `${topic.status}/${topic.error ?? ''}`;

function siteIdeas(site: Site | null): SiteIdeas | null {
  if (!site) return null;
  const raw = site.settings;
  const settings =
    typeof raw === 'string' ? parseJsonOr<Record<string, unknown>>(raw, {}) : (raw ?? {});
  const ideas = (settings as Record<string, unknown>).topic_suggestions;
  return ideas && typeof ideas === 'object' ? (ideas as SiteIdeas) : null;
}

export function TopicsScreen() {
  const { t, tn } = useLang();
  const [sites, , sitesLoad] = useLiveData<Site[]>(api.listSites, []);
  const [chosen, setChosen] = useState<number | null>(null);
  const site = chosenSite(sites, chosen);
  const siteId = site?.id ?? null;
  const [topics, reload, topicsLoad] = useScopedData<TopicRow[], number | null>(
    (siteId) => (siteId === null ? Promise.resolve([]) : api.listTopics({ siteId })),
    [],
    siteId,
  );
  const [categories, , categoriesLoad] = useScopedData<Category[], number | null>(
    (siteId) => (siteId === null ? Promise.resolve([]) : api.listCategories({ siteId })),
    [],
    siteId,
  );
  const load = useLoads(sitesLoad, topicsLoad, categoriesLoad);
  const [notice, setNotice] = useState('');
  // The topic window: a new topic, or a stored one it loads.
  const [open, setOpen] = useState<{ key: number | 'new'; title: string } | null>(null);
  // A topic deleted in its window leaves the focus on a neighbouring row.
  const list = useRef<HTMLUListElement>(null);
  const rowGone = useRowFocus(list);

  // Every action of the screen and its window ends here when it went through: its success
  // text, and the list again.
  const done = (success?: string) => {
    if (success) setNotice(`✓ ${success}`);
    setNoticeOf(null);
    reload();
  };
  // A row's job notice is about that row as it stood at the press: once the row shows the job
  // done (another status, no longer running), the notice is no longer news and goes.
  const [noticeOf, setNoticeOf] = useState<{ id: number; from: string } | null>(null);
  const subject = noticeOf && topics.find((x) => x.id === noticeOf.id);
  const outdated =
    noticeOf !== null &&
    (subject === undefined ||
      (subject !== null && stateOf(subject) !== noticeOf.from && !isRunning(subject.status)));

  // The started generation shows in the sites' settings: pressed again before those are read
  // anew, it would start a second one.
  const suggestTopicsLeft = {
    scope: siteId,
    what: told('No topic ideas were generated for {site}', siteId ?? '', {
      site: site?.name ?? '',
    }),
    stale: reload,
    shownIn: sitesLoad.answered,
  };
  const suggestTopics = useAction(
    (siteId: number) => api.siteIdeasGenerate({ siteId }).then(() => done()),
    suggestTopicsLeft,
  );
  const discardIdeasLeft = {
    scope: siteId,
    what: told('The topic ideas for {site} were not discarded', siteId ?? '', {
      site: site?.name ?? '',
    }),
    stale: reload,
  };
  const discardIdeas = useAction(
    (siteId: number) => api.siteIdeasDiscard({ siteId }).then(() => done()),
    discardIdeasLeft,
  );
  // The idea rows share these; a row shows its own state.
  const ideaName = (id: Idea['id']) => ideaList.find((i) => i.id === id)?.name ?? String(id);
  const toggleIdeaLeft = {
    scope: siteId,
    what: (id: Idea['id']) =>
      told('The topic idea "{idea}" was not saved', id, { idea: ideaName(id) }),
    stale: reload,
  };
  const toggleIdea = useAction(
    (id: Idea['id'], siteId: number, ideas: Idea[]) =>
      api.siteIdeasSave({ siteId, suggestions: toggledIdeas(ideas, id) }).then(() => done()),
    toggleIdeaLeft,
  );
  const commitIdeaLeft = {
    scope: siteId,
    what: (id: Idea['id']) =>
      told('The cluster for the idea "{idea}" was not started', id, { idea: ideaName(id) }),
    stale: reload,
    shownIn: sitesLoad.answered,
  };
  const commitIdea = useAction(
    (id: Idea['id'], siteId: number) =>
      api
        .siteIdeaCommit({ siteId, suggestionId: String(id) })
        .then(() => done(t('Cluster generation started'))),
    commitIdeaLeft,
  );
  // The topic rows' job buttons share one action: a row shows its own state.
  const topicName = (id: number) => topics.find((x) => x.id === id)?.name ?? String(id);
  const rowJobLeft = {
    scope: siteId,
    what: (id: number) =>
      told('The job for the topic "{topic}" did not start', id, { topic: topicName(id) }),
    stale: reload,
    shownIn: topicsLoad.answered,
  };
  const rowJob = useAction((id: number, job: Job, success: string) => {
    const start: Record<Job, () => Promise<unknown>> = {
      suggest: () => api.topicGenerateSuggestions({ id }),
      expand: () => api.topicExpand({ id, count: 10 }),
      cluster: () => api.topicGenerateCluster({ id, fromSuggestions: false }),
    };
    return start[job]().then(() => {
      done(success);
      return true;
    });
  }, rowJobLeft);

  const ideas = siteIdeas(site);
  const ideaList = ideas?.suggestions ?? [];

  return (
    <Page
      title={t('Topics')}
      actions={
        <>
          <SitePicker sites={sites} load={sitesLoad} value={siteId} onChange={setChosen} />
          <ActionButton
            action={suggestTopics}
            busy={suggestTopics.busy || ideas?.status === 'generating'}
            disabled={siteId === null}
            onClick={() => {
              if (siteId !== null) void suggestTopics.run(siteId);
            }}
          >
            <Sparkles size={15} aria-hidden="true" />
            {t('Suggest topics')}
          </ActionButton>
          <button
            type="button"
            className="button primary"
            disabled={siteId === null}
            onClick={() => siteId !== null && setOpen({ key: 'new', title: t('New topic') })}
          >
            {t('+ New topic')}
          </button>
        </>
      }
    >
      <Notice text={outdated ? '' : notice} />
      <ActionNotice action={suggestTopics} />
      <Loaded load={load}>
        {ideas && siteId !== null && (
          <section className="card">
            <div className="row-spread">
              <h2>
                {t('Topic ideas')}
                {ideas.status === 'generating' && <> — {t('generating…')}</>}
                {ideas.status === 'failed' && (
                  <>
                    {' '}
                    — {t('failed:')} <span className="bad">{errorText(ideas.error)}</span>
                  </>
                )}
              </h2>
              <ActionButton action={discardIdeas} onClick={() => void discardIdeas.run(siteId)}>
                {t('Discard all')}
              </ActionButton>
            </div>
            <ActionNotice action={discardIdeas} />
            <ul className="plain-list">
              {ideaList.map((idea) => {
                const approved = idea.status === 'approved';
                return (
                  <li key={idea.id} className="row-spread">
                    <span>
                      <strong>{idea.name}</strong>{' '}
                      <span className="muted small">
                        · {t(intentLabel(idea.strategic_intent))} · ~
                        {tn(idea.estimated_articles ?? 0, '{n} article', '{n} articles')}
                      </span>
                      <br />
                      <span className="small">{idea.description}</span>
                    </span>
                    <span className="row">
                      <ActionButton
                        action={toggleIdea}
                        busy={toggleIdea.busy && actedOn(toggleIdea, idea.id)}
                        className={approved ? 'button good' : 'button'}
                        onClick={() => void toggleIdea.run(idea.id, siteId, ideaList)}
                      >
                        {approved ? `✓ ${t('approved')}` : t('rejected')}
                      </ActionButton>
                      <ActionButton
                        action={commitIdea}
                        busy={commitIdea.busy && actedOn(commitIdea, idea.id)}
                        className="button primary"
                        disabled={!approved}
                        onClick={() => void commitIdea.run(idea.id, siteId)}
                      >
                        {t('Create cluster')}
                      </ActionButton>
                    </span>
                    <ActionNotice action={toggleIdea} shown={actedOn(toggleIdea, idea.id)} />
                    <ActionNotice action={commitIdea} shown={actedOn(commitIdea, idea.id)} />
                  </li>
                );
              })}
            </ul>
          </section>
        )}
        <section className="card">
          {topics.length === 0 ? (
            <p className="muted">{t('No topics yet.')}</p>
          ) : (
            <ul className="plain-list" ref={list} tabIndex={-1} aria-label={t('Topics')}>
              {topics.map((topic) => (
                <li key={topic.id} className="row-spread" data-id={topic.id}>
                  <span>
                    <strong>{topic.name}</strong>
                    <br />
                    <span className="muted small">
                      {topic.category_name ?? t('no category')} ·{' '}
                      {t(intentLabel(topic.strategic_intent))} ·{' '}
                      {tn(topic.brief_count, '{n} brief', '{n} briefs')} ·{' '}
                      {t('{n} published', { n: topic.published_count })}
                    </span>
                    {topic.error && (
                      <>
                        <br />
                        <span className="bad small">{errorText(topic.error)}</span>
                      </>
                    )}
                  </span>
                  <span className="row">
                    <StatusBadge status={topic.status} />
                    {isRunning(topic.status) && (
                      <ActionButton
                        action={rowJob}
                        busy={rowJob.busy && actedOn(rowJob, topic.id)}
                        title={t('Stuck? Start this step again.')}
                        onClick={() =>
                          void rowJob.run(topic.id, stuckJob(topic.status), t('Started again'))
                        }
                      >
                        {t('Retry')}
                      </ActionButton>
                    )}
                    {topic.status === 'pending' && (
                      <ActionButton
                        action={rowJob}
                        busy={rowJob.busy && actedOn(rowJob, topic.id)}
                        className="button primary"
                        onClick={() =>
                          void rowJob
                            .run(topic.id, 'cluster', t('Generating cluster plan'))
                            .then((answer) => {
                              if (answer !== undefined)
                                setNoticeOf({ id: topic.id, from: stateOf(topic) });
                            })
                        }
                      >
                        {topic.error ? t('Retry') : t('Generate cluster plan')}
                      </ActionButton>
                    )}
                    <button
                      type="button"
                      className="button"
                      onClick={() => setOpen({ key: topic.id, title: topic.name })}
                    >
                      {t('Open')}
                    </button>
                  </span>
                  <ActionNotice action={rowJob} shown={actedOn(rowJob, topic.id)} />
                </li>
              ))}
            </ul>
          )}
        </section>
      </Loaded>
      {open !== null && siteId !== null && (
        <Opening
          key={open.key}
          title={open.title}
          wide
          loader={() =>
            open.key === 'new' ? Promise.resolve(newTopic(siteId)) : api.getTopic({ id: open.key })
          }
          onClose={() => setOpen(null)}
        >
          {(topic: Topic) => (
            <TopicWindow
              initial={topic}
              siteId={siteId}
              categories={categories}
              onDone={done}
              onDeleted={() => rowGone(open.key)}
              onClose={() => setOpen(null)}
            />
          )}
        </Opening>
      )}
    </Page>
  );
}
