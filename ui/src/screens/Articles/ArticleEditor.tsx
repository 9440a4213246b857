import { useEffect, useRef, useState } from 'react';
import {
  api,
  errorText,
  useLiveData,
  type Article,
  type Category,
  type QualityCheck,
  type Translation,
} from '../../bridge';
import type { Api } from '../../bridge/api';
import {
  ActionButton,
  ActionNotice,
  Field,
  Loaded,
  MoreMenu,
  Notice,
  StatusBadge,
  actedOn,
  formatNumber,
  pending,
  sameForm,
  useAction,
  useActionNotices,
  useForm,
  useLoads,
  STORES_NOTHING,
  SaveButton,
  told,
} from '../../frame';
import { useLang } from '../../i18n';
import {
  ARTICLE_TYPES,
  checkLabel,
  isFuture,
  parseFaq,
  translationTargets,
  type FaqItem,
} from './article';
import { PublishDateField } from './PublishDateField';
import { RichTextEditor } from './RichTextEditor';

interface Loaded {
  article: Article;
  checks: QualityCheck[];
  briefStatus: string | null;
}

// The article, its checks and its brief's status, asked of `core` (the bridge's `api`, given
// by the load or action that asks). A failing brief call only hides the status.
export async function loadArticle(core: Api, id: number): Promise<Loaded> {
  const [article, checks] = await Promise.all([core.getArticle({ id }), core.getQuality({ id })]);
  let briefStatus: string | null = null;
  if (article.brief_id !== null && article.brief_id !== undefined) {
    try {
      briefStatus = (await core.getBrief({ id: article.brief_id })).brief.status;
    } catch {
      briefStatus = null;
    }
  }
  return { article, checks, briefStatus };
}

// The flows of the editor's header: each saves the article first.
type Flow = 'save' | 'publish' | 'asNew' | 'draft' | 'approve' | 'approveAndPublish';
const PROGRESS: Partial<Record<Flow, string>> = {
  publish: 'Publishing…',
  asNew: 'Publishing…',
  draft: 'Sending to WordPress as a draft…',
  approveAndPublish: 'Publishing…',
};

// An FAQ list emptied again reads as the FAQ that was never filled.
const sameArticle = (a: Article, b: Article) =>
  sameForm({ ...a, faq_items: parseFaq(a.faq_items) }, { ...b, faq_items: parseFaq(b.faq_items) });

export function ArticleEditor({
  initial,
  categories,
  onBack,
  onChanged,
}: {
  initial: Loaded;
  categories: Category[];
  onBack: () => void;
  // The list reloads after the flows that change the article on the core side.
  onChanged: () => void;
}) {
  const { t, tx } = useLang();
  // What the fields show, and the article as stored to tell what the user changed since.
  const edited = useForm(() => Promise.resolve(initial.article), [initial.article.id], {
    name: 'article',
    same: sameArticle,
    opened: initial.article,
  });
  const article = edited.form ?? initial.article;
  const [checks, setChecks] = useState(initial.checks);
  const [briefStatus, setBriefStatus] = useState(initial.briefStatus);
  const [stock, setStock] = useState<string[] | null>(null);
  const [mode, setMode] = useState<'visual' | 'html'>('visual');
  const [generation, setGeneration] = useState(0);
  // What the last action did, beside the header's buttons or the tool's panel: one at a time,
  // the next action's replacing it.
  const notices = useActionNotices<'flow' | 'images' | 'quality' | 'translations'>();

  const id = article.id;
  const savedLine = `✓ ${t('Saved')}`;
  // Read again on the core's change: a translation runs in the background and ends later.
  const [translations, , translationsRead] = useLiveData<Translation[]>(
    () => api.listTranslations({ articleId: id }),
    [],
    [id],
  );
  const translationsLoad = useLoads(translationsRead);

  const edit = (changes: Partial<Article>) => edited.setForm((a) => ({ ...a, ...changes }));
  // What the core changed and stored itself is no edit of the user's.
  const editStored = (changes: Partial<Article>) => {
    edit(changes);
    edited.take((s) => ({ ...s, ...changes }));
  };
  // The article as the core now stores it, over the fields the user has not changed.
  const takeFresh = (fresh: Article) => {
    edited.take(fresh);
    setGeneration((g) => g + 1);
  };
  const guard = edited.guard;
  const faq = parseFaq(article.faq_items);
  const setFaq = (items: FaqItem[]) => edit({ faq_items: JSON.stringify(items) });
  // The site no longer had the post it was sent to update: it was made again, once.
  const remade = (fresh: Article | null) =>
    fresh?.remade_post_id && fresh.remade_post_id === fresh.wordpress_post_id
      ? ` ${t('The post was no longer on the site, so it was made again as post {id}.', { id: fresh.remade_post_id })}`
      : '';
  // Every action here serves the article open, named by its title; the article's id is the
  // record, so a later save of it takes back a failure told of it under another title.
  const named = { title: article.title };
  const flowLeft = {
    scope: id,
    what: told('The article "{title}" was not saved', id, named),
    stale: onChanged,
  };
  // One action for the header: the flows all store the article, so one pressed while another
  // runs waits its turn (Publish during Save publishes after it). A failure (a refused secret
  // or text arrives as a fixed text of the tables) shows under it.
  const flow = useAction(
    async (which: Flow) => {
      notices.clear();
      // What was sent is what is stored; edits made meanwhile stay unsaved, and what is on its
      // way is no unsaved work.
      await edited.saving((sent) => api.updateArticle({ article: sent }))();
      if (which === 'save') {
        notices.show('flow', savedLine);
      } else if (which === 'publish' || which === 'draft') {
        const asDraft = which === 'draft';
        await api.publishArticle({ id, asDraft }).catch(async (failure: unknown) => {
          // A failed send may leave a mark the way out depends on (a create that got no answer).
          const fresh = await api.getArticle({ id }).catch(() => null);
          if (fresh) takeFresh(fresh);
          throw failure;
        });
        onChanged();
        const fresh = await api.getArticle({ id }).catch(() => null);
        if (fresh) takeFresh(fresh);
        notices.show(
          'flow',
          `✓ ${asDraft ? t('Sent to WordPress as a draft') : t('Sent to your site')}${remade(fresh)}`,
        );
        return;
      } else if (which === 'asNew') {
        // The way out when a publish will not guess that the post it names is gone.
        await api.publishAsNewPost({ id });
        onChanged();
        const fresh = await api.getArticle({ id }).catch(() => null);
        if (fresh) takeFresh(fresh);
        notices.show('flow', `✓ ${t('Sent to your site')}`);
        return;
      } else {
        const briefId = article.brief_id;
        if (briefId === null || briefId === undefined) return;
        const publishNow = which === 'approveAndPublish';
        await api.approveBrief({ id: briefId, publishNow });
        const fresh = await loadArticle(api, id);
        takeFresh(fresh.article);
        setChecks(fresh.checks);
        setBriefStatus(fresh.briefStatus);
        notices.show(
          'flow',
          `✓ ${publishNow ? t('Approved and published') : tx('one article', 'Approved')}${publishNow ? remade(fresh.article) : ''}`,
        );
      }
      onChanged();
    },
    { ...flowLeft, whileBusy: 'queue' },
  );
  const press = (which: Flow) => tool(flow)(which);
  // "Saved" holds only while nothing was typed since.
  const flowLine = notices.at('flow');
  const flowShown = flowLine === savedLine && edited.dirty ? '' : flowLine;
  const progress = flow.busy && flow.args ? PROGRESS[flow.args[0]] : undefined;

  // Every press of the header or a panel's tool: what the last action said, its failure
  // included, goes before the next one answers.
  const actions: { clear: () => void }[] = [];
  const tool =
    <A extends unknown[]>(action: { run: (...args: A) => Promise<unknown> }) =>
    (...args: A) => {
      notices.clear();
      for (const a of actions) if (!Object.is(a, action)) a.clear();
      void action.run(...args);
    };
  const searchStock = useAction(
    async () => {
      const query = article.focus_keyword || article.title;
      setStock(await api.searchStockImages({ query }));
    },
    { ...STORES_NOTHING, scope: id },
  );
  const pickStockLeft = {
    scope: id,
    what: told('The featured image of "{title}" was not set', id, named),
    stale: onChanged,
  };
  const pickStock = useAction(async (url: string) => {
    await api.setFeaturedImage({ articleId: id, url });
    const fresh = await api.getArticle({ id });
    editStored({ featured_image: fresh.featured_image });
    setStock(null);
    notices.show('images', `✓ ${t('Featured image set')}`);
  }, pickStockLeft);
  const generateAltLeft = {
    scope: id,
    what: told('The alt text of the featured image of "{title}" was not written', id, named),
    stale: onChanged,
  };
  const generateAlt = useAction(async () => {
    const alt = await api.generateFeaturedAlt({ articleId: id });
    editStored({ featured_image_alt: alt });
  }, generateAltLeft);
  const createImagesLeft = {
    scope: id,
    what: told('The missing images of "{title}" were not created', id, named),
    stale: onChanged,
  };
  const createImages = useAction(async () => {
    const result = await api.regenerateImages({ articleId: id });
    // An empty log: every image was there already.
    notices.show(
      'images',
      `✓ ${result === '' ? t('No images were missing; none were created.') : result}`,
    );
    takeFresh(await api.getArticle({ id }));
  }, createImagesLeft);
  const learnLeft = {
    scope: id,
    what: told('No rules were learned from "{title}"', id, named),
    stale: null,
  };
  const learn = useAction(async () => {
    const n = await api.learningLearnNow({ articleId: id });
    notices.show('quality', `✓ ${t('{n} new rule(s) learned', { n })}`);
  }, learnLeft);
  const recheckLeft = {
    scope: id,
    what: told('The quality of "{title}" was not checked again', id, named),
    stale: onChanged,
  };
  const recheck = useAction(async () => {
    await api.checkQuality({ id });
    const [fresh, a] = await Promise.all([api.getQuality({ id }), api.getArticle({ id })]);
    setChecks(fresh);
    editStored({ quality_score: a.quality_score });
    notices.show(
      'quality',
      `✓ ${t('Quality checked again: score {score}', { score: Math.round(Number(a.quality_score ?? 0)) })}`,
    );
    onChanged();
  }, recheckLeft);
  // The core answers at once and translates into the site's language versions, if any: with
  // none, nothing is sent and the notice says why. "Translating…" holds until a list read since
  // the press (kept here as it was then) shows the work ended: changed, no language running.
  const translatingOver = useRef<string | null>(null);
  const translateLeft = {
    scope: id,
    what: told('"{title}" was not translated', id, named),
    stale: onChanged,
  };
  // With a translation, the way out of a post its site named only by its address, or of a create
  // that got no answer: the user says it is gone or was never made, and that version is sent as a
  // new post (unless another was made or sent meanwhile).
  const translate = useAction(async (gone?: Translation) => {
    const site = (await api.listSites()).find((s) => s.id === article.site_id);
    if (site === undefined || translationTargets(site) === 0) {
      notices.show(
        'translations',
        t(
          'This site has no language versions: nothing was translated. Add them in the site settings.',
        ),
      );
      return;
    }
    await api.translateArticle(
      gone === undefined
        ? { articleId: id }
        : {
            articleId: id,
            languages: [gone.language],
            goneUrl: gone.url,
            createUnanswered: gone.create_unanswered,
          },
    );
    translatingOver.current = JSON.stringify(translations);
    notices.show('translations', t('Translating in the background…'));
  }, translateLeft);
  const translatingShown = notices.at('translations') === t('Translating in the background…');
  const clearNotices = notices.clear;
  const listed = translations;
  useEffect(() => {
    const over = translatingOver.current;
    if (over === null) return;
    if (JSON.stringify(listed) === over || listed.some((tr) => tr.status === 'running')) return;
    translatingOver.current = null;
    if (translatingShown) clearNotices();
  }, [listed, translatingShown, clearNotices]);
  actions.push(flow, searchStock, pickStock, generateAlt, createImages, learn, recheck, translate);
  const imagesLine = createImages.busy ? t('Creating images…') : notices.at('images');

  const siteCategories = categories.filter((c) => c.site_id === article.site_id);
  const future = isFuture(article.publish_at);
  const type = ARTICLE_TYPES.includes(article.article_type as (typeof ARTICLE_TYPES)[number])
    ? article.article_type
    : 'general';

  return (
    <div className="page article-editor">
      <header className="page-head">
        <h1>{t('Edit article')}</h1>
        <div className="page-actions">
          <button type="button" className="button" onClick={() => guard(onBack)}>
            {t('← Back')}
          </button>
          {/* Pressed while a save runs, it saves again after it with what the fields show then. */}
          <SaveButton
            action={{ busy: pending(flow, 'save') }}
            className="button"
            onClick={() => press('save')}
          >
            {t('Save')}
          </SaveButton>
          {briefStatus === 'pending_approval' && (
            <ActionButton
              action={flow}
              busy={pending(flow, 'approve')}
              className="button good"
              onClick={() => press('approve')}
            >
              {t('Approve')}
            </ActionButton>
          )}
          <ActionButton
            action={flow}
            busy={pending(flow, 'publish')}
            className="button primary"
            onClick={() => press('publish')}
          >
            {future ? t('Schedule on site') : t('Publish')}
          </ActionButton>
          {/* One main button; the other ways to publish are one click deeper. */}
          <MoreMenu
            actions={[
              ...(briefStatus === 'pending_approval'
                ? [
                    {
                      label: t('Approve & publish'),
                      onSelect: () => press('approveAndPublish'),
                    },
                  ]
                : []),
              { label: t('Send as draft to WordPress'), onSelect: () => press('draft') },
              ...(article.wordpress_post_id || article.create_unanswered
                ? [{ label: t('Publish as new post'), onSelect: () => press('asNew') }]
                : []),
            ]}
          />
        </div>
      </header>
      <Notice text={progress === undefined ? flowShown : t(progress)} />
      <ActionNotice action={flow} />
      <section className="card">
        {article.featured_image && (
          <img className="featured-image" src={article.featured_image} alt="" />
        )}
        <Field label={t('Title')}>
          <input
            type="text"
            value={article.title}
            onChange={(e) => edit({ title: e.target.value })}
          />
        </Field>
        <div className="field-row">
          <Field label={t('Slug')}>
            <input
              type="text"
              value={article.slug}
              onChange={(e) => edit({ slug: e.target.value })}
            />
          </Field>
          <PublishDateField
            label={t('Publish date (empty = now)')}
            value={article.publish_at}
            onChange={(publishAt) => edit({ publish_at: publishAt })}
          />
        </div>
        <Field label={t('Meta title')}>
          <input
            type="text"
            value={article.meta_title}
            onChange={(e) => edit({ meta_title: e.target.value })}
          />
        </Field>
        <Field label={t('Meta description')}>
          <textarea
            rows={2}
            value={article.meta_description}
            onChange={(e) => edit({ meta_description: e.target.value })}
          />
        </Field>
        <div className="field-row">
          <Field label={t('Focus keyword')}>
            <input
              type="text"
              value={article.focus_keyword}
              onChange={(e) => edit({ focus_keyword: e.target.value })}
            />
          </Field>
          <Field label={t('Category')}>
            <select
              value={article.category_id == null ? '' : String(article.category_id)}
              onChange={(e) =>
                edit({ category_id: e.target.value === '' ? null : Number(e.target.value) })
              }
            >
              <option value="">—</option>
              {siteCategories.map((c) => (
                <option key={c.id} value={String(c.id)}>
                  {c.name}
                </option>
              ))}
            </select>
          </Field>
          <Field label={t('Type')}>
            <select value={type} onChange={(e) => edit({ article_type: e.target.value })}>
              {ARTICLE_TYPES.map((v) => (
                <option key={v} value={v}>
                  {t(v)}
                </option>
              ))}
            </select>
          </Field>
        </div>

        <div className="panel">
          <div className="row-spread">
            <h2>{t('Images')}</h2>
            <div className="row">
              <ActionButton
                action={searchStock}
                className="button small"
                onClick={tool(searchStock)}
              >
                {t('Search stock photos')}
              </ActionButton>
              <ActionButton
                action={generateAlt}
                className="button small"
                onClick={tool(generateAlt)}
              >
                {t('Generate alt text')}
              </ActionButton>
              <ActionButton
                action={createImages}
                className="button small"
                onClick={tool(createImages)}
              >
                {t('Create missing images')}
              </ActionButton>
            </div>
          </div>
          <Notice text={imagesLine} />
          <ActionNotice action={searchStock} />
          <ActionNotice action={generateAlt} />
          <ActionNotice action={createImages} />
          {stock !== null &&
            (stock.length === 0 ? (
              <p className="muted small">{t('No results')}</p>
            ) : (
              <div className="stock-grid">
                {stock.map((url) => (
                  <ActionButton
                    key={url}
                    action={pickStock}
                    busy={pickStock.busy && actedOn(pickStock, url)}
                    className="stock-thumb"
                    onClick={() => tool(pickStock)(url)}
                  >
                    <img src={url} alt="" />
                  </ActionButton>
                ))}
              </div>
            ))}
          <ActionNotice action={pickStock} />
        </div>
        <Field label={t('Featured image alt text')}>
          <input
            type="text"
            value={String(article.featured_image_alt ?? '')}
            onChange={(e) => edit({ featured_image_alt: e.target.value })}
          />
        </Field>

        <div className="panel">
          <div className="row-spread">
            <h2>
              {t('Quality')}
              {article.quality_score != null && (
                <> {formatNumber(Number(article.quality_score), 2)}</>
              )}
            </h2>
            <div className="row">
              <ActionButton action={learn} className="button small" onClick={tool(learn)}>
                {t('Learn from this')}
              </ActionButton>
              <ActionButton action={recheck} className="button small" onClick={tool(recheck)}>
                {t('Re-check')}
              </ActionButton>
            </div>
          </div>
          <Notice text={notices.at('quality')} />
          <ActionNotice action={learn} />
          <ActionNotice action={recheck} />
          <div className="grid-2 checks">
            {checks.map((c) => (
              <div key={c.check_type} className="row-spread small">
                <span>{t(checkLabel(c.check_type))}</span>
                <span>
                  {Math.round(c.score)}{' '}
                  {c.passed ? <span className="good">✓</span> : <span className="bad">✗</span>}
                </span>
              </div>
            ))}
          </div>
        </div>

        <div className="row-spread article-text-head">
          <span className="row">
            <strong>{t('Article text')}</strong>
            {briefStatus && <StatusBadge status={briefStatus} />}
          </span>
          <span className="row" role="group">
            {(['visual', 'html'] as const).map((m) => (
              <button
                key={m}
                type="button"
                className={mode === m ? 'button small primary' : 'button small'}
                aria-pressed={mode === m}
                onClick={() => {
                  setMode(m);
                  setGeneration((g) => g + 1);
                }}
              >
                {m === 'visual' ? t('Visual') : 'HTML'}
              </button>
            ))}
          </span>
        </div>
        {mode === 'visual' ? (
          <RichTextEditor
            key={generation}
            html={article.content}
            onChange={(content) => edit({ content })}
          />
        ) : (
          <textarea
            className="mono html-source"
            aria-label="HTML"
            rows={20}
            value={article.content}
            onChange={(e) => edit({ content: e.target.value })}
          />
        )}

        <div className="panel">
          <div className="row-spread">
            <h2>{t('Translations')}</h2>
            <ActionButton
              action={translate}
              className="button small"
              onClick={() => tool(translate)()}
            >
              {t('Translate now')}
            </ActionButton>
          </div>
          <Notice text={notices.at('translations')} />
          <ActionNotice action={translate} />
          <Loaded load={translationsLoad}>
            {translations.length === 0 ? (
              <p className="muted small">
                {t('No translations yet. Add language versions in the site settings.')}
              </p>
            ) : (
              <ul className="plain-list small">
                {translations.map((tr) => (
                  <li key={tr.language}>
                    {tr.language.toUpperCase()}{' '}
                    <span
                      className={
                        tr.status === 'done' ? 'good' : tr.status === 'failed' ? 'bad' : 'muted'
                      }
                    >
                      {t(tr.status)}
                    </span>
                    {tr.error && <> — {errorText(tr.error)}</>}
                    {tr.status === 'failed' && (tr.unnamed_post || tr.create_unanswered) ? (
                      <>
                        {' '}
                        <ActionButton
                          action={translate}
                          className="button small"
                          onClick={() => tool(translate)(tr)}
                        >
                          {t('Publish as new post')}
                        </ActionButton>
                      </>
                    ) : null}
                  </li>
                ))}
              </ul>
            )}
          </Loaded>
        </div>

        <div className="panel">
          <div className="row-spread">
            <h2>
              {t('FAQ')} ({faq.length})
            </h2>
            <button
              type="button"
              className="button small"
              onClick={() => setFaq([...faq, { question: '', answer: '' }])}
            >
              {t('+ Add')}
            </button>
          </div>
          {faq.map((item, i) => (
            <div key={i} className="faq-item">
              <input
                type="text"
                aria-label={t('Question')}
                placeholder={t('Question')}
                value={item.question}
                onChange={(e) =>
                  setFaq(faq.map((f, j) => (j === i ? { ...f, question: e.target.value } : f)))
                }
              />
              <textarea
                rows={2}
                aria-label={t('Answer')}
                placeholder={t('Answer')}
                value={item.answer}
                onChange={(e) =>
                  setFaq(faq.map((f, j) => (j === i ? { ...f, answer: e.target.value } : f)))
                }
              />
              <button
                type="button"
                className="link-button small"
                onClick={() => setFaq(faq.filter((_, j) => j !== i))}
              >
                {t('Remove')}
              </button>
            </div>
          ))}
        </div>
      </section>
    </div>
  );
}
