import { useEffect, useRef, useState } from 'react';
import { Sparkles } from 'lucide-react';
import { api, errorText, type Category, type Topic, type TopicAutofill } from '../../bridge';
import { TemplatePicker } from '../../components';
import {
  ActionButton,
  ActionNotice,
  Field,
  Modal,
  Notice,
  Select,
  StatusBadge,
  actedOn,
  askConfirm,
  askText,
  kept,
  useAction,
  useActionNotices,
  useForm,
  STORES_NOTHING,
  told,
} from '../../frame';
import { useLang } from '../../i18n';
import { intentLabel, isRunning, linesOf, listOf, stuckJob, type Suggestion } from './topic';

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

type TopicForm = ReturnType<typeof formOf>;

// What Autofill would replace holds something.
const holdsPlan = (f: TopicForm) =>
  [f.topic.description ?? '', f.keywords, f.ideas, f.min, f.max].some((v) => v.trim() !== '');

function filledIn(f: TopicForm, answer: TopicAutofill): TopicForm {
  return {
    ...f,
    topic: { ...f.topic, description: answer.description ?? '' },
    keywords: (answer.keywords ?? []).join('\n'),
    ideas: (answer.cluster_ideas ?? []).join('\n'),
    min: numberText(answer.cluster_size?.min),
    max: numberText(answer.cluster_size?.max),
  };
}

// The window's buttons that send: a save, a job started after a save, or the delete.
type Button =
  'save' | 'retry' | 'suggest' | 'cluster' | 'approved' | 'expand' | 'optimise' | 'delete';

export function TopicWindow({
  initial,
  siteId,
  categories,
  onDone,
  onDeleted,
  onClose,
}: {
  initial: Topic;
  siteId: number;
  categories: readonly Category[];
  // A job started or the topic deleted: the screen says so and lists again.
  onDone: (success?: string) => void;
  // Before onDone, when the topic was deleted.
  onDeleted?: () => void;
  onClose: () => void;
}) {
  const { t, tc } = useLang();
  // The form as last stored tells what the user changed since; a save on its way is none.
  const [opened] = useState(() => formOf(initial));
  const edited = useForm(() => Promise.resolve(opened), [initial.id ?? null], {
    name: 'topic',
    opened,
  });
  const form = edited.form ?? opened;
  const stored = edited.stored ?? opened;
  const setForm = edited.setForm;
  const close = edited.guard;
  // What Autofill or the footer's last press did, beside it; the next press replaces it.
  const notices = useActionNotices<'fill' | 'footer'>();
  const { topic } = form;
  const id = topic.id;
  const suggestions = listOf<Suggestion>(topic.content_suggestions);
  const edit = (patch: Partial<Topic>) =>
    setForm((f) => ({ ...f, topic: { ...f.topic, ...patch } }));
  // An answer that comes after the window closed has nothing to fill.
  const current = useRef<TopicForm | null>(form);
  useEffect(() => {
    current.current = form;
  }, [form]);
  useEffect(
    () => () => {
      current.current = null;
    },
    [],
  );

  // Every button of the footer; one runs at a time. A job saves first: when that fails nothing
  // starts and the window stays. Answers true when it went through.
  const actLeft = {
    scope: id ?? null,
    what: told('The change to the topic "{name}" was not made', id ?? 'new', { name: topic.name }),
    stale: null,
  };
  const act = useAction(async (button: Button, count?: number): Promise<true> => {
    if (button === 'delete') {
      if (id !== undefined) await api.deleteTopic({ id });
      return true;
    }
    // The fields changed while the save is on its way stay as typed, and unsaved.
    const saved = await edited.saving(
      async (sent) => {
        const savedId = await api.saveTopic({
          topic: {
            ...sent.topic,
            strategic_intent: intentLabel(sent.topic.strategic_intent),
            keywords: linesOf(sent.keywords),
            cluster_ideas: linesOf(sent.ideas),
            cluster_min: textNumber(sent.min),
            cluster_max: textNumber(sent.max),
          },
        });
        if ((sent.topic.template_id ?? null) !== sent.loadedTemplate) {
          await api.assignTemplate({
            scope: 'topic',
            ids: [savedId],
            templateId: sent.topic.template_id ?? null,
          });
        }
        const fresh = formOf(await api.getTopic({ id: savedId }));
        setForm((f) => ({
          ...kept(f, sent, fresh),
          topic: kept(f.topic, sent.topic, fresh.topic),
        }));
        return { id: savedId, fresh };
      },
      (_sent, done) => done.fresh,
    )();
    const job = button === 'retry' ? stuckJob(form.topic.status) : button;
    if (job === 'save') return true;
    const start: Record<Exclude<Button, 'save' | 'retry' | 'delete'>, () => Promise<unknown>> = {
      suggest: () => api.topicGenerateSuggestions({ id: saved.id }),
      expand: () => api.topicExpand({ id: saved.id, count: count ?? 10 }),
      cluster: () => api.topicGenerateCluster({ id: saved.id, fromSuggestions: false }),
      approved: () => api.topicGenerateCluster({ id: saved.id, fromSuggestions: true }),
      optimise: () =>
        api.optimizeKeywords({ siteId: null, topicId: saved.id, secondaryOnly: false }),
    };
    await start[job]();
    return true;
  }, actLeft);

  const busy = (button: Button) => act.busy && actedOn(act, button);

  const SUCCESS: Record<Exclude<Button, 'save'>, string> = {
    retry: t('Started again'),
    suggest: t('Generating suggestions'),
    cluster: t('Generating cluster plan'),
    approved: t('Generating plan from approved suggestions'),
    expand: t('Expanding cluster'),
    optimise: t('Optimising keywords in the background'),
    delete: '',
  };
  // The jobs and the delete close the window, except the keyword optimisation.
  const press = async (button: Button, count?: number) => {
    notices.clear();
    if (!(await act.run(button, count))) return;
    if (button === 'save') {
      notices.show('footer', `✓ ${t('Saved')}`);
      return;
    }
    if (button === 'delete') onDeleted?.();
    onDone(SUCCESS[button] || undefined);
    if (button !== 'optimise') onClose();
  };
  const autofill = useAction((name: string) => api.autofillTopic({ siteId, name }), {
    ...STORES_NOTHING,
    scope: siteId,
  });
  const fill = async () => {
    notices.show('fill', t('Generating topic plan…'));
    const answer = await autofill.run(topic.name);
    const now = current.current;
    if (answer === undefined || now === null) {
      notices.clear();
      return;
    }
    // Typed or loaded values are replaced only when the user says so.
    if (
      holdsPlan(now) &&
      !(await askConfirm(
        t(
          'Replace the description, keywords, cluster ideas and sizes in the form with the generated plan?',
        ),
      ))
    ) {
      notices.clear();
      return;
    }
    setForm((f) => filledIn(f, answer));
    notices.show('fill', `✓ ${t('Filled in. Review and save.')}`);
  };

  const expand = async () => {
    const answer = await askText(t('How many extra articles (3-50)?'), '10');
    if (answer === undefined || answer.trim() === '') return;
    const count = Number(answer);
    if (!count) return;
    await press('expand', count);
  };

  const remove = async () => {
    if (id === undefined || !(await askConfirm(t('Delete topic?')))) return;
    await press('delete');
  };

  // A suggestion's status is stored at once, and shown once stored: no change left to save.
  const chooseLeft = {
    scope: id ?? null,
    what: (index: number) =>
      told('The status of the suggestion "{title}" was not saved', `${id ?? 'new'}:${index}`, {
        title: suggestions[index]?.title ?? '',
      }),
    stale: null,
  };
  const choose = useAction(async (index: number, status: string) => {
    if (id === undefined) return;
    const next = suggestions.map((s, i) => (i === index ? { ...s, status } : s));
    await api.topicSaveSuggestions({ id, suggestions: next });
    const stamp = (f: TopicForm) => ({ ...f, topic: { ...f.topic, content_suggestions: next } });
    edited.take(stamp(stored));
  }, chooseLeft);

  const blank = topic.name.trim() === '';
  const running = isRunning(topic.status);
  const categoryOptions = [
    { value: '', label: '—' },
    ...categories.map((c) => ({ value: String(c.id), label: c.name })),
  ];

  return (
    <Modal title={topic.name || t('New topic')} wide onClose={() => close(onClose)}>
      <div className="field-row bottom">
        <Field label={t('Name')}>
          <input value={topic.name} onChange={(e) => edit({ name: e.target.value })} />
        </Field>
        <ActionButton action={autofill} disabled={topic.name === ''} onClick={() => void fill()}>
          <Sparkles size={15} aria-hidden="true" />
          {t('Autofill')}
        </ActionButton>
      </div>
      <Notice text={notices.at('fill')} />
      <ActionNotice action={autofill} />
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
          <Select
            value={intentLabel(topic.strategic_intent)}
            options={[
              { value: 'traffic', label: t('traffic (70/20/10)') },
              { value: 'money', label: t('money (40/35/15/10)') },
            ]}
            onChange={(strategic_intent) => edit({ strategic_intent })}
          />
        </Field>
        <Field label={t('Category')}>
          <Select
            value={topic.category_id === null ? '' : String(topic.category_id)}
            options={categoryOptions}
            onChange={(value) => edit({ category_id: value === '' ? null : Number(value) })}
          />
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

      <div className="modal-footer">
        <div className="row">
          <StatusBadge status={topic.status} />
          <ActionButton
            action={act}
            busy={busy('save')}
            disabled={topic.name === ''}
            onClick={() => void press('save')}
          >
            {t('Save')}
          </ActionButton>
          {running && id !== undefined && (
            <ActionButton
              action={act}
              busy={busy('retry')}
              title={t('Stuck? Start this step again.')}
              onClick={() => void press('retry')}
            >
              {t('Retry')}
            </ActionButton>
          )}
          {!running && topic.status !== 'generated' && (
            <>
              <ActionButton
                action={act}
                busy={busy('suggest')}
                disabled={blank}
                onClick={() => void press('suggest')}
              >
                {t('Suggest articles first')}
              </ActionButton>
              <ActionButton
                action={act}
                busy={busy('cluster')}
                className="button primary"
                disabled={blank}
                onClick={() => void press('cluster')}
              >
                {t('Generate cluster plan')}
              </ActionButton>
            </>
          )}
          {id !== undefined && SAVED_STATUSES.includes(topic.status) && (
            <>
              <ActionButton action={act} busy={busy('expand')} onClick={() => void expand()}>
                {t('Expand cluster')}
              </ActionButton>
              <ActionButton
                action={act}
                busy={busy('optimise')}
                onClick={() => void press('optimise')}
              >
                {t('Optimise keywords')}
              </ActionButton>
            </>
          )}
          {id !== undefined && (
            <ActionButton
              action={act}
              busy={busy('delete')}
              className="button danger push-right"
              onClick={() => void remove()}
            >
              {t('Delete')}
            </ActionButton>
          )}
        </div>
        <Notice text={notices.at('footer')} />
        <ActionNotice action={act} shown={!actedOn(act, 'approved')} />
      </div>

      {suggestions.length > 0 && (
        <section>
          <div className="row-spread">
            <h2>{t('Suggested articles')}</h2>
            <ActionButton
              action={act}
              busy={busy('approved')}
              className="button primary"
              disabled={!suggestions.some((s) => s.status === 'approved')}
              onClick={() => void press('approved')}
            >
              {t('Generate from approved')}
            </ActionButton>
          </div>
          <ActionNotice action={act} shown={actedOn(act, 'approved')} />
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
                    <ActionButton
                      key={status}
                      action={choose}
                      busy={choose.busy && actedOn(choose, i) && choose.args?.[1] === status}
                      aria-pressed={s.status === status}
                      className={s.status === status ? 'button primary' : 'button'}
                      onClick={() => void choose.run(i, status)}
                    >
                      {t(status)}
                    </ActionButton>
                  ))}
                </span>
                <ActionNotice action={choose} shown={actedOn(choose, i)} />
              </li>
            ))}
          </ul>
        </section>
      )}
    </Modal>
  );
}
