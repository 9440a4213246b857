import { useState } from 'react';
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
  Loaded,
  Notice,
  Opening,
  Page,
  SitePicker,
  StatusBadge,
  chosenSite,
  parseJsonOr,
  useLoads,
} from '../../frame';
import { useLang } from '../../i18n';
import { isRunning, type Idea, intentLabel, toggledIdeas } from './topic';
import { TopicWindow, newTopic } from './TopicWindow';

interface SiteIdeas {
  status?: string;
  error?: string | null;
  suggestions?: Idea[];
}

function siteIdeas(site: Site | null): SiteIdeas | null {
  if (!site) return null;
  const raw = site.settings;
  const settings =
    typeof raw === 'string' ? parseJsonOr<Record<string, unknown>>(raw, {}) : (raw ?? {});
  const ideas = (settings as Record<string, unknown>).topic_suggestions;
  return ideas && typeof ideas === 'object' ? (ideas as SiteIdeas) : null;
}

export type Act = (run: () => Promise<unknown>, success?: string) => Promise<boolean>;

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
  const [open, setOpen] = useState<{
    key: number | 'new';
    title: string;
    load: () => Promise<Topic>;
  } | null>(null);

  // Every action of the screen and its window: success reloads the list.
  const act: Act = (run, success) =>
    run().then(
      () => {
        if (success) setNotice(`✓ ${success}`);
        reload();
        return true;
      },
      (e) => {
        setNotice(`✗ ${errorText(e)}`);
        return false;
      },
    );

  const ideas = siteIdeas(site);
  const ideaList = ideas?.suggestions ?? [];

  // Restarts the job a running topic seems stuck in.
  const restart = (topic: TopicRow) => {
    const id = topic.id;
    if (topic.status === 'suggesting') return api.topicGenerateSuggestions({ id });
    if (topic.status === 'expanding') return api.topicExpand({ id, count: 10 });
    return api.topicGenerateCluster({ id, fromSuggestions: false });
  };

  return (
    <Page
      title={t('Topics')}
      actions={
        <>
          <SitePicker sites={sites} load={sitesLoad} value={siteId} onChange={setChosen} />
          <button
            type="button"
            className="button"
            disabled={siteId === null}
            onClick={() => {
              if (siteId !== null) void act(() => api.siteIdeasGenerate({ siteId }));
            }}
          >
            <Sparkles size={15} aria-hidden="true" />
            {t('Suggest topics')}
          </button>
          <button
            type="button"
            className="button primary"
            disabled={siteId === null}
            onClick={() =>
              siteId !== null &&
              setOpen({
                key: 'new',
                title: t('New topic'),
                load: () => Promise.resolve(newTopic(siteId)),
              })
            }
          >
            {t('+ New topic')}
          </button>
        </>
      }
    >
      <Notice text={notice} />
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
              <button
                type="button"
                className="button"
                onClick={() => void act(() => api.siteIdeasDiscard({ siteId }))}
              >
                {t('Discard all')}
              </button>
            </div>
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
                      <button
                        type="button"
                        className={approved ? 'button good' : 'button'}
                        onClick={() =>
                          void act(() =>
                            api.siteIdeasSave({
                              siteId,
                              suggestions: toggledIdeas(ideaList, idea.id),
                            }),
                          )
                        }
                      >
                        {approved ? `✓ ${t('approved')}` : t('rejected')}
                      </button>
                      <button
                        type="button"
                        className="button primary"
                        disabled={!approved}
                        onClick={() =>
                          void act(
                            () => api.siteIdeaCommit({ siteId, suggestionId: String(idea.id) }),
                            t('Cluster generation started'),
                          )
                        }
                      >
                        {t('Create cluster')}
                      </button>
                    </span>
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
            <ul className="plain-list">
              {topics.map((topic) => (
                <li key={topic.id} className="row-spread">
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
                      <button
                        type="button"
                        className="button"
                        title={t('Stuck? Start this step again.')}
                        onClick={() => void act(() => restart(topic), t('Started again'))}
                      >
                        {t('Retry')}
                      </button>
                    )}
                    {topic.status === 'pending' && (
                      <button
                        type="button"
                        className="button primary"
                        onClick={() =>
                          void act(
                            () =>
                              api.topicGenerateCluster({ id: topic.id, fromSuggestions: false }),
                            t('Generating cluster plan'),
                          )
                        }
                      >
                        {topic.error ? t('Retry') : t('Generate cluster plan')}
                      </button>
                    )}
                    <button
                      type="button"
                      className="button"
                      onClick={() =>
                        setOpen({
                          key: topic.id,
                          title: topic.name,
                          load: () => api.getTopic({ id: topic.id }),
                        })
                      }
                    >
                      {t('Open')}
                    </button>
                  </span>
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
          loader={open.load}
          onClose={() => setOpen(null)}
        >
          {(topic: Topic) => (
            <TopicWindow
              initial={topic}
              siteId={siteId}
              categories={categories}
              act={act}
              onClose={() => setOpen(null)}
            />
          )}
        </Opening>
      )}
    </Page>
  );
}
