import { useState } from 'react';
import { Sparkles } from 'lucide-react';
import { api, errorText, type Category, type Topic } from '../../bridge';
import { TemplatePicker } from '../../components';
import {
  Field,
  Modal,
  Notice,
  StatusBadge,
  askConfirm,
  askText,
  sameForm,
  useUnsavedChanges,
} from '../../frame';
import { useLang } from '../../i18n';
import { isRunning, linesOf, listOf, type Suggestion } from './topic';
import type { Act } from './TopicsScreen';

export function newTopic(siteId: number): Topic {
  return {
    site_id: siteId,
    template_id: null,
    name: '',
    description: '',
    writing_instructions: '',
    keywords: [],
    cluster_ideas: [],
    strategic_intent: 'traffic',
    category_id: null,
    status: 'pending',
    content_suggestions: [],
    cluster_min: null,
    cluster_max: null,
  };
}

const SAVED_STATUSES = ['generated', 'active', 'completed'];

const numberText = (n: unknown) => (n === null || n === undefined ? '' : String(n));
const textNumber = (s: string) => (s.trim() === '' ? null : Number(s));

// What the window edits: the topic, with its lists and sizes as the text typed.
function formOf(topic: Topic) {
  return {
    topic,
    keywords: listOf<string>(topic.keywords).join('\n'),
    ideas: listOf<string>(topic.cluster_ideas).join('\n'),
    min: numberText(topic.cluster_min),
    max: numberText(topic.cluster_max),
    loadedTemplate: topic.template_id ?? null,
  };
}

export function TopicWindow({
  initial,
  siteId,
  categories,
  act: screenAct,
  onClose,
}: {
  initial: Topic;
  siteId: number;
  categories: readonly Category[];
  act: Act;
  onClose: () => void;
}) {
  const { t, tc } = useLang();
  const [form, setForm] = useState(() => formOf(initial));
  // The form as last stored, to tell what the user changed since.
  const [stored, setStored] = useState(form);
  const close = useUnsavedChanges(!sameForm(form, stored));
  const [message, setMessage] = useState('');
  // The screen's notice lies behind this window: a failure is shown here as well.
  const act: Act = (run, success) =>
    screenAct(
      () =>
        run().catch((e: unknown) => {
          setMessage(`✗ ${errorText(e)}`);
          throw e;
        }),
      success,
    );
  const { topic } = form;
  const id = topic.id;
  const suggestions = listOf<Suggestion>(topic.content_suggestions);
  const edit = (patch: Partial<Topic>) =>
    setForm((f) => ({ ...f, topic: { ...f.topic, ...patch } }));

  // Saves the whole form; the template goes through its own command when it changed.
  // The window then shows the saved row. Answers the topic id.
  const save = async (): Promise<number> => {
    const savedId = await api.saveTopic({
      topic: {
        ...topic,
        keywords: linesOf(form.keywords),
        cluster_ideas: linesOf(form.ideas),
        cluster_min: textNumber(form.min),
        cluster_max: textNumber(form.max),
      },
    });
    if ((topic.template_id ?? null) !== form.loadedTemplate) {
      await api.assignTemplate({
        scope: 'topic',
        ids: [savedId],
        templateId: topic.template_id ?? null,
      });
    }
    const saved = await api.getTopic({ id: savedId });
    const fresh = formOf(saved);
    setForm(fresh);
    setStored(fresh);
    return savedId;
  };

  // Job buttons save first; when that fails nothing starts and the window stays.
  const job = (start: (id: number) => Promise<unknown>, success: string, close = true) =>
    act(async () => start(await save()), success).then((ok) => {
      if (ok && close) onClose();
    });

  const autofill = () => {
    setMessage(t('Generating topic plan…'));
    api.autofillTopic({ siteId, name: topic.name }).then(
      (answer) => {
        setForm((f) => ({
          ...f,
          topic: { ...f.topic, description: answer.description ?? '' },
          keywords: (answer.keywords ?? []).join('\n'),
          ideas: (answer.cluster_ideas ?? []).join('\n'),
          min: numberText(answer.cluster_size?.min),
          max: numberText(answer.cluster_size?.max),
        }));
        setMessage(`✓ ${t('Filled in. Review and save.')}`);
      },
      (e) => setMessage(`✗ ${errorText(e)}`),
    );
  };

  const expand = async () => {
    const answer = await askText(t('How many extra articles (3-50)?'), '10');
    if (answer === undefined || answer.trim() === '') return;
    const count = Number(answer);
    if (!count) return;
    await job((saved) => api.topicExpand({ id: saved, count }), t('Expanding cluster'));
  };

  const remove = async () => {
    if (id === undefined || !(await askConfirm(t('Delete topic?')))) return;
    await act(() => api.deleteTopic({ id })).then((ok) => ok && onClose());
  };

  const setSuggestion = (index: number, status: string) => {
    if (id === undefined) return;
    const next = suggestions.map((s, i) => (i === index ? { ...s, status } : s));
    edit({ content_suggestions: next });
    // Stored at once: no change left to save.
    void act(() => api.topicSaveSuggestions({ id, suggestions: next })).then(
      (ok) => ok && setStored((f) => ({ ...f, topic: { ...f.topic, content_suggestions: next } })),
    );
  };

  const blank = topic.name.trim() === '';
  const running = isRunning(topic.status);
  const restart = (saved: number) => {
    if (topic.status === 'suggesting') return api.topicGenerateSuggestions({ id: saved });
    if (topic.status === 'expanding') return api.topicExpand({ id: saved, count: 10 });
    return api.topicGenerateCluster({ id: saved, fromSuggestions: false });
  };

  return (
    <Modal title={topic.name || t('New topic')} wide onClose={() => close(onClose)}>
      <Notice text={message} />
      <div className="field-row bottom">
        <Field label={t('Name')}>
          <input value={topic.name} onChange={(e) => edit({ name: e.target.value })} />
        </Field>
        <button type="button" className="button" disabled={topic.name === ''} onClick={autofill}>
          <Sparkles size={15} aria-hidden="true" />
          {t('Autofill')}
        </button>
      </div>
      <Field label={t('Description')}>
        <textarea
          value={topic.description ?? ''}
          onChange={(e) => edit({ description: e.target.value })}
        />
      </Field>
      <div className="grid-2">
        <Field label={t('Keywords (one per line, max 20)')}>
          <textarea
            value={form.keywords}
            onChange={(e) => setForm({ ...form, keywords: e.target.value })}
          />
        </Field>
        <Field label={t('Cluster ideas (one per line, max 50)')}>
          <textarea
            value={form.ideas}
            onChange={(e) => setForm({ ...form, ideas: e.target.value })}
          />
        </Field>
      </div>
      <div className="grid-2">
        <Field label={t('Strategic intent')}>
          <select
            value={topic.strategic_intent === 'money' ? 'money' : 'traffic'}
            onChange={(e) => edit({ strategic_intent: e.target.value })}
          >
            <option value="traffic">{t('traffic (70/20/10)')}</option>
            <option value="money">{t('money (40/35/15/10)')}</option>
          </select>
        </Field>
        <Field label={t('Category')}>
          <select
            value={topic.category_id === null ? '' : String(topic.category_id)}
            onChange={(e) =>
              edit({ category_id: e.target.value === '' ? null : Number(e.target.value) })
            }
          >
            <option value="">—</option>
            {categories.map((c) => (
              <option key={c.id} value={String(c.id)}>
                {c.name}
              </option>
            ))}
          </select>
        </Field>
      </div>
      <Field
        label={t('Article template for this cluster')}
        hint={t(
          'All articles of this cluster are written in this format. Articles that are not written yet follow along when you change it.',
        )}
      >
        <TemplatePicker
          siteId={topic.site_id ?? siteId}
          value={topic.template_id ?? null}
          onChange={(template_id) => edit({ template_id })}
        />
      </Field>
      <div className="grid-2">
        <Field label={t('Cluster size min (optional)')}>
          <input
            type="number"
            value={form.min}
            onChange={(e) => setForm({ ...form, min: e.target.value })}
          />
        </Field>
        <Field label={t('Cluster size max (optional)')}>
          <input
            type="number"
            value={form.max}
            onChange={(e) => setForm({ ...form, max: e.target.value })}
          />
        </Field>
      </div>
      <Field label={t('Writing instructions (override everything in every article)')}>
        <textarea
          value={topic.writing_instructions ?? ''}
          onChange={(e) => edit({ writing_instructions: e.target.value })}
        />
      </Field>
      {topic.error && <p className="bad">{errorText(topic.error)}</p>}

      <div className="row modal-actions modal-footer">
        <StatusBadge status={topic.status} />
        <button
          type="button"
          className="button"
          disabled={topic.name === ''}
          onClick={() =>
            void save().then(
              () => setMessage(`✓ ${t('Saved')}`),
              (e: unknown) => setMessage(`✗ ${errorText(e)}`),
            )
          }
        >
          {t('Save')}
        </button>
        {running && id !== undefined && (
          <button
            type="button"
            className="button"
            title={t('Stuck? Start this step again.')}
            onClick={() => void job(restart, t('Started again'))}
          >
            {t('Retry')}
          </button>
        )}
        {!running && topic.status !== 'generated' && (
          <>
            <button
              type="button"
              className="button"
              disabled={blank}
              onClick={() =>
                void job(
                  (saved) => api.topicGenerateSuggestions({ id: saved }),
                  t('Generating suggestions'),
                )
              }
            >
              {t('Suggest articles first')}
            </button>
            <button
              type="button"
              className="button primary"
              disabled={blank}
              onClick={() =>
                void job(
                  (saved) => api.topicGenerateCluster({ id: saved, fromSuggestions: false }),
                  t('Generating cluster plan'),
                )
              }
            >
              {t('Generate cluster plan')}
            </button>
          </>
        )}
        {id !== undefined && SAVED_STATUSES.includes(topic.status) && (
          <>
            <button type="button" className="button" onClick={() => void expand()}>
              {t('Expand cluster')}
            </button>
            <button
              type="button"
              className="button"
              onClick={() =>
                void job(
                  (saved) =>
                    api.optimizeKeywords({ siteId: null, topicId: saved, secondaryOnly: false }),
                  t('Optimising keywords in the background'),
                  false,
                )
              }
            >
              {t('Optimise keywords')}
            </button>
          </>
        )}
        {id !== undefined && (
          <button type="button" className="button danger push-right" onClick={() => void remove()}>
            {t('Delete')}
          </button>
        )}
      </div>

      {suggestions.length > 0 && (
        <section>
          <div className="row-spread">
            <h2>{t('Suggested articles')}</h2>
            <button
              type="button"
              className="button primary"
              disabled={!suggestions.some((s) => s.status === 'approved')}
              onClick={() =>
                void job(
                  (saved) => api.topicGenerateCluster({ id: saved, fromSuggestions: true }),
                  t('Generating plan from approved suggestions'),
                )
              }
            >
              {t('Generate from approved')}
            </button>
          </div>
          <ul className="plain-list">
            {suggestions.map((s, i) => (
              <li key={s.id ?? i} className="row-spread">
                <span>
                  <strong>{s.title}</strong>{' '}
                  <span className="muted small">
                    {[tc(s.article_type), tc(s.content_intent)]
                      .filter((part) => part !== '')
                      .map((part) => `· ${part}`)
                      .join(' ')}
                  </span>
                  <br />
                  <span className="small">{s.focus_keyword}</span>
                </span>
                <span className="row" role="group">
                  {['pending', 'approved', 'rejected'].map((status) => (
                    <button
                      key={status}
                      type="button"
                      aria-pressed={s.status === status}
                      className={s.status === status ? 'button primary' : 'button'}
                      onClick={() => setSuggestion(i, status)}
                    >
                      {t(status)}
                    </button>
                  ))}
                </span>
              </li>
            ))}
          </ul>
        </section>
      )}
    </Modal>
  );
}
