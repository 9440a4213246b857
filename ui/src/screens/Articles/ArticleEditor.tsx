import { useState } from 'react';
import {
  api,
  errorText,
  type Article,
  type Category,
  type QualityCheck,
  type Translation,
} from '../../bridge';
import {
  Field,
  Loaded,
  MoreMenu,
  Notice,
  StatusBadge,
  formatNumber,
  kept,
  sameForm,
  useAnnounce,
  useStored,
  useUnsavedChanges,
} from '../../frame';
import { useLang } from '../../i18n';
import { ARTICLE_TYPES, checkLabel, isFuture, parseFaq, type FaqItem } from './article';
import { PublishDateField } from './PublishDateField';
import { RichTextEditor } from './RichTextEditor';

interface Loaded {
  article: Article;
  checks: QualityCheck[];
  briefStatus: string | null;
}

// The article, its checks and its brief's status. A failing brief call only hides the status.
export async function loadArticle(id: number): Promise<Loaded> {
  const [article, checks] = await Promise.all([api.getArticle({ id }), api.getQuality({ id })]);
  let briefStatus: string | null = null;
  if (article.brief_id !== null && article.brief_id !== undefined) {
    try {
      briefStatus = (await api.getBrief({ id: article.brief_id })).brief.status;
    } catch {
      briefStatus = null;
    }
  }
  return { article, checks, briefStatus };
}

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
  const [{ article, stored }, setPair] = useState({
    article: initial.article,
    stored: initial.article,
  });
  const [checks, setChecks] = useState(initial.checks);
  const [briefStatus, setBriefStatus] = useState(initial.briefStatus);
  const [stock, setStock] = useState<string[] | null>(null);
  const [mode, setMode] = useState<'visual' | 'html'>('visual');
  const [generation, setGeneration] = useState(0);
  const [message, setMessage] = useState('');
  const [toolMessage, setToolMessage] = useState('');
  useAnnounce(toolMessage);

  const id = article.id;
  const translationsLoad = useStored<Translation[]>(
    () => api.listTranslations({ articleId: id }),
    [id],
  );
  const translations = translationsLoad.data ?? [];

  const edit = (changes: Partial<Article>) =>
    setPair((p) => ({ ...p, article: { ...p.article, ...changes } }));
  // What the core changed and stored itself is no edit of the user's.
  const editStored = (changes: Partial<Article>) =>
    setPair((p) => ({
      article: { ...p.article, ...changes },
      stored: { ...p.stored, ...changes },
    }));
  // The article as the core now stores it, over the fields the user has not changed.
  const takeFresh = (fresh: Article) => {
    setPair((p) => ({ article: kept(p.article, p.stored, fresh), stored: fresh }));
    setGeneration((g) => g + 1);
  };
  const guard = useUnsavedChanges(!sameArticle(article, stored));
  const faq = parseFaq(article.faq_items);
  const setFaq = (items: FaqItem[]) => edit({ faq_items: JSON.stringify(items) });
  const save = () => {
    const sent = article;
    return api
      .updateArticle({ article: sent })
      .then(() => setPair((p) => ({ ...p, stored: sent })));
  };

  const reloadArticle = () => api.getArticle({ id }).then(takeFresh);

  const send = async (asDraft: boolean) => {
    setMessage(asDraft ? t('Sending to WordPress as a draft…') : t('Publishing…'));
    try {
      await save();
      await api.publishArticle({ id, asDraft });
      setMessage(`✓ ${asDraft ? t('Sent to WordPress as a draft') : t('Sent to your site')}`);
      onChanged();
      await reloadArticle().catch(() => {});
    } catch (e) {
      // A refused secret arrives as a fixed text of the tables, which says where to fix it.
      setMessage(`✗ ${t(errorText(e))}`);
    }
  };

  const approve = async (publishNow: boolean) => {
    const briefId = article.brief_id;
    if (briefId === null || briefId === undefined) return;
    setMessage(publishNow ? t('Publishing…') : '');
    try {
      await save();
      await api.approveBrief({ id: briefId, publishNow });
      const fresh = await loadArticle(id);
      takeFresh(fresh.article);
      setChecks(fresh.checks);
      setBriefStatus(fresh.briefStatus);
      setMessage(`✓ ${publishNow ? t('Approved and published') : tx('one article', 'Approved')}`);
      onChanged();
    } catch (e) {
      setMessage(`✗ ${t(errorText(e))}`);
    }
  };

  const tool = (run: () => Promise<void>) =>
    run().catch((e) => setToolMessage(`✗ ${errorText(e)}`));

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
          <button
            type="button"
            className="button"
            onClick={() =>
              void save().then(
                () => {
                  setMessage(`✓ ${t('Saved')}`);
                  onChanged();
                },
                // A refused text arrives as a fixed text of the tables.
                (e) => setMessage(`✗ ${t(errorText(e))}`),
              )
            }
          >
            {t('Save')}
          </button>
          {briefStatus === 'pending_approval' && (
            <button type="button" className="button good" onClick={() => void approve(false)}>
              {t('Approve')}
            </button>
          )}
          <button type="button" className="button primary" onClick={() => void send(false)}>
            {future ? t('Schedule on site') : t('Publish')}
          </button>
          {/* One main button; the other ways to publish are one click deeper. */}
          <MoreMenu
            actions={[
              ...(briefStatus === 'pending_approval'
                ? [{ label: t('Approve & publish'), onSelect: () => void approve(true) }]
                : []),
              { label: t('Send as draft to WordPress'), onSelect: () => void send(true) },
            ]}
          />
        </div>
      </header>
      <Notice text={message} />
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
              <button
                type="button"
                className="button small"
                onClick={() =>
                  void tool(async () => {
                    setToolMessage('');
                    const query = article.focus_keyword || article.title;
                    setStock(await api.searchStockImages({ query }));
                  })
                }
              >
                {t('Search stock photos')}
              </button>
              <button
                type="button"
                className="button small"
                onClick={() =>
                  void tool(async () => {
                    const alt = await api.generateFeaturedAlt({ articleId: id });
                    editStored({ featured_image_alt: alt });
                  })
                }
              >
                {t('Generate alt text')}
              </button>
              <button
                type="button"
                className="button small"
                onClick={() =>
                  void tool(async () => {
                    setToolMessage(t('Creating images…'));
                    const result = await api.regenerateImages({ articleId: id });
                    // An empty log: every image was there already.
                    setToolMessage(
                      `✓ ${result === '' ? t('No images were missing; none were created.') : result}`,
                    );
                    await reloadArticle();
                  })
                }
              >
                {t('Create missing images')}
              </button>
            </div>
          </div>
          {toolMessage && (
            <p className={toolMessage.startsWith('✗') ? 'bad small' : 'small'}>{toolMessage}</p>
          )}
          {stock !== null &&
            (stock.length === 0 ? (
              <p className="muted small">{t('No results')}</p>
            ) : (
              <div className="stock-grid">
                {stock.map((url) => (
                  <button
                    key={url}
                    type="button"
                    className="stock-thumb"
                    onClick={() =>
                      void tool(async () => {
                        await api.setFeaturedImage({ articleId: id, url });
                        const fresh = await api.getArticle({ id });
                        editStored({ featured_image: fresh.featured_image });
                        setStock(null);
                        setToolMessage(`✓ ${t('Featured image set')}`);
                      })
                    }
                  >
                    <img src={url} alt="" />
                  </button>
                ))}
              </div>
            ))}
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
              <button
                type="button"
                className="button small"
                onClick={() =>
                  void tool(async () => {
                    const n = await api.learningLearnNow({ articleId: id });
                    setToolMessage(`✓ ${t('{n} new rule(s) learned', { n })}`);
                  })
                }
              >
                {t('Learn from this')}
              </button>
              <button
                type="button"
                className="button small"
                onClick={() =>
                  void api
                    .checkQuality({ id })
                    .then(() => Promise.all([api.getQuality({ id }), api.getArticle({ id })]))
                    .then(([fresh, a]) => {
                      setChecks(fresh);
                      editStored({ quality_score: a.quality_score });
                      onChanged();
                    })
                    .catch(() => {})
                }
              >
                {t('Re-check')}
              </button>
            </div>
          </div>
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
            <button
              type="button"
              className="button small"
              onClick={() =>
                void api.translateArticle({ articleId: id }).then(
                  () => setToolMessage(t('Translating in the background…')),
                  () => {},
                )
              }
            >
              {t('Translate now')}
            </button>
          </div>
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
