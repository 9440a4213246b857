import { ChevronDown, ChevronUp, RotateCcw, Settings2, Trash2 } from 'lucide-react';
import { useState } from 'react';
import {
  api,
  useLiveData,
  type CatalogEntry,
  type CatalogField,
  type PipelineStep,
  type Site,
} from '../../bridge';
import { Switch } from '../../components';
import {
  ActionButton,
  ActionNotice,
  Field,
  Loaded,
  Modal,
  Notice,
  Page,
  Tabs,
  actedOn,
  askConfirm,
  sameForm,
  useAction,
  useFocusBack,
  useForm,
  useLoads,
  STORES_NOTHING,
  told,
  words,
} from '../../frame';
import { useLang } from '../../i18n';
import {
  GROUPS,
  GROUP_COLOURS,
  WITH_PROMPT,
  aiCalls,
  move,
  newStepId,
  numberValue,
  requiredType,
  type Kind,
} from './steps';

const KINDS: readonly Kind[] = ['article', 'product', 'rewrite'];
export const KIND_LABELS: Record<Kind, string> = {
  article: 'Article',
  product: 'Product',
  rewrite: 'Rewrite',
};
export const SOURCE_TEXTS: Record<string, string> = {
  site: 'This site has its own pipeline.',
  global: 'You customised the default pipeline.',
  default: 'You are using the built-in pipeline.',
};

export function PipelineScreen() {
  const { t, tn } = useLang();
  const [kind, setKind] = useState<Kind>('article');
  const [siteId, setSiteId] = useState<number | null>(null);
  const [sites, , sitesLoad] = useLiveData<Site[]>(api.listSites, []);
  const [catalog, , catalogLoad] = useLiveData<CatalogEntry[]>(api.pipelineCatalog, []);
  // The edited list is not replaced by "data-changed": only kind, scope, save and reset load it.
  const pipeline = useForm(() => api.getPipeline({ kind, siteId }), [kind, siteId], {
    name: 'pipeline',
    same: (a, b) => sameForm(a.steps, b.steps),
  });
  const steps = pipeline.form?.steps ?? [];
  const source = pipeline.stored?.source ?? 'default';
  const { dirty, guard } = pipeline;
  const ready = pipeline.status === 'ready';
  // The steps, and the catalog and sites they are shown with.
  const load = useLoads(pipeline, catalogLoad, sitesLoad);
  const [open, setOpen] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const [prompt, setPrompt] = useState<{ title: string; text: string } | null>(null);
  const [notice, setNotice] = useState('');

  const reload = () => {
    setOpen(null);
    pipeline.retry();
  };

  const required = requiredType(kind);
  const entry = (type: string) => catalog.find((c) => c.type === type);

  // A name shows translated: typed back as shown, it is the stored name, not its translation.
  const named = (step: PipelineStep, typed: string) => {
    const was =
      pipeline.stored?.steps.find((s) => s.id === step.id)?.label ?? entry(step.type)?.label;
    return was !== undefined && typed === t(was) ? was : typed;
  };
  const edit = (next: PipelineStep[]) => pipeline.setForm((p) => ({ ...p, steps: next }));
  const patch = (i: number, p: Partial<PipelineStep>) =>
    edit(steps.map((s, j) => (j === i ? { ...s, ...p } : s)));
  const setOption = (i: number, key: string, value: unknown) =>
    patch(i, { config: { ...(steps[i].config ?? {}), [key]: value } });

  // What is sent is what counts as saved: steps edited meanwhile stay unsaved over the reload.
  // Save and Reset serve the list shown: once another kind or site is chosen, their answers
  // are not told over it (a save that reached the core is stored all the same).
  const scope = `${kind}/${siteId}`;
  const siteName = sites.find((s) => s.id === siteId)?.name;
  // Kept as words: a failure told later reads in the language chosen then.
  const list = words('The {kind} pipeline for {site}', {
    kind: words(KIND_LABELS[kind]),
    site: siteName ?? words('All sites'),
  });
  // A save or reset the user left (another kind or site) marks the list stale: it loads again.
  const save = useAction(
    pipeline.saving((sent) => api.savePipeline({ kind, siteId, steps: sent.steps })),
    { scope, what: told('{list} was not saved', scope, { list }), stale: pipeline.retry },
  );
  const onSave = async () => {
    setNotice('');
    const notes = await save.run();
    if (notes === undefined) return;
    const tail = notes.length > 0 ? ` ${notes.map((n) => t(n)).join(' · ')}` : '';
    setNotice(`✓ ${t('Saved. New articles use this pipeline.')}${tail}`);
    reload();
  };

  // The user agreed to go back to the default: the edits go with the list they were made on.
  const reset = useAction(
    pipeline.dropping(() => api.resetPipeline({ kind, siteId }).then(() => true)),
    { scope, what: told('{list} was not reset', scope, { list }), stale: pipeline.retry },
  );
  // Reset waits for the list it loads again: the focus comes back to it then.
  const focusBack = useFocusBack();
  const onReset = async (resetButton: HTMLButtonElement) => {
    if (!(await askConfirm(t('Go back to the default pipeline?')))) return;
    setNotice('');
    if ((await reset.run()) === undefined) return;
    focusBack(resetButton);
    setOpen(null);
    setNotice(`✓ ${t('Back to default')}`);
  };

  const add = (type: string) => {
    const id = newStepId(type, steps);
    edit([...steps, { id, type, label: entry(type)?.label ?? type, enabled: true, config: {} }]);
    setAdding(false);
    setOpen(id);
  };

  const showPrompt = useAction(
    (type: string) => {
      const site = sites.find((s) => s.id === siteId);
      const label = entry(type)?.label;
      return api.pipelineDefaultPrompt({ step: type, lang: site?.language || 'nl' }).then((text) =>
        setPrompt({
          title: t('Default prompt — {title}', { title: label ? t(label) : type }),
          text,
        }),
      );
    },
    { ...STORES_NOTHING, scope },
  );
  const totalCalls = aiCalls(steps, catalog);
  const canSave = dirty && ready && !reset.busy && !save.busy;

  return (
    <Page
      title={t('Pipeline')}
      actions={
        <>
          <select
            data-view
            className="site-picker"
            aria-label={t('Site')}
            value={siteId === null ? '' : String(siteId)}
            onChange={(e) => {
              const chosen = e.target.value === '' ? null : Number(e.target.value);
              guard(() => {
                setOpen(null);
                setSiteId(chosen);
              });
            }}
          >
            <option value="">{t('All sites (default)')}</option>
            {sites.map((s) => (
              <option key={s.id} value={String(s.id)}>
                {t('Only {name}', { name: s.name })}
              </option>
            ))}
          </select>
          {/* Both store the list: one waits for the other. */}
          <ActionButton
            action={reset}
            disabled={!ready || save.busy}
            onClick={(e) => void onReset(e.currentTarget)}
          >
            <RotateCcw size={15} aria-hidden="true" /> {t('Reset')}
          </ActionButton>
          {/* Once saved it reads "Saved" and sends nothing, but keeps the focus: it is marked
              unavailable rather than disabled. */}
          <button
            type="button"
            className="button primary"
            aria-disabled={!canSave || undefined}
            aria-busy={save.busy || undefined}
            onClick={() => {
              if (canSave) void onSave();
            }}
          >
            {dirty || save.busy ? t('Save changes') : t('Saved')}
          </button>
          <ActionNotice action={reset} />
          <ActionNotice action={save} />
        </>
      }
    >
      <Tabs
        tabs={KINDS.map((k) => KIND_LABELS[k])}
        value={KIND_LABELS[kind]}
        onChange={(label) =>
          guard(() => {
            setOpen(null);
            setKind(KINDS.find((k) => KIND_LABELS[k] === label) ?? 'article');
          })
        }
      />
      <Loaded load={load} drawn={pipeline.form !== undefined}>
        <p className="muted intro">
          {t(
            'This is how an article is made, step by step. Switch steps on or off, change the order, give a step extra instructions, or add your own AI step or web request.',
          )}{' '}
          {t(SOURCE_TEXTS[source] ?? SOURCE_TEXTS.default)}
        </p>
        <Notice text={notice} />
        {steps.length === 0 && (
          <p className="muted">{t('No steps. Add a "Write the article" step to start.')}</p>
        )}
        <ol className="step-list">
          {steps.map((step, i) => {
            const known = entry(step.type);
            const isRequired = step.type === required;
            const calls = known?.llm_calls ?? 0;
            return (
              <li
                key={step.id}
                className={step.enabled === false ? 'card step-card faded' : 'card step-card'}
                data-step={step.type}
              >
                <div className="step-head">
                  <span className="step-number">{i + 1}</span>
                  <div className="step-main">
                    <input
                      className="step-label"
                      aria-label={t('Name')}
                      value={t(step.label ?? '')}
                      onChange={(e) => patch(i, { label: named(step, e.target.value) })}
                    />
                    <div className="step-meta small">
                      <span
                        className={`pill pill-${known ? (GROUP_COLOURS[known.group] ?? 'grey') : 'grey'}`}
                      >
                        {known ? t(known.group) : step.type}
                      </span>
                      <span className="muted">
                        {calls > 0 ? t('{n} AI call', { n: calls }) : t('no AI call')}
                      </span>
                      {known?.help && <span className="muted">{t(known.help)}</span>}
                    </div>
                  </div>
                  <div className="step-actions">
                    <Switch
                      checked={step.enabled !== false}
                      disabled={isRequired}
                      onChange={(v) => patch(i, { enabled: v })}
                    >
                      <span className="visually-hidden">{t(step.label ?? step.type)}</span>
                    </Switch>
                    <button
                      type="button"
                      className="icon-button"
                      aria-label={t('Move up')}
                      disabled={i === 0}
                      onClick={() => edit(move(steps, i, i - 1))}
                    >
                      <ChevronUp size={16} aria-hidden="true" />
                    </button>
                    <button
                      type="button"
                      className="icon-button"
                      aria-label={t('Move down')}
                      disabled={i === steps.length - 1}
                      onClick={() => edit(move(steps, i, i + 1))}
                    >
                      <ChevronDown size={16} aria-hidden="true" />
                    </button>
                    <button
                      type="button"
                      className={open === step.id ? 'icon-button active' : 'icon-button'}
                      aria-label={t('Options')}
                      aria-expanded={open === step.id}
                      onClick={() => setOpen(open === step.id ? null : step.id)}
                    >
                      <Settings2 size={16} aria-hidden="true" />
                    </button>
                    {isRequired ? (
                      <span
                        className="pill pill-indigo"
                        title={t('Required: this step writes the article')}
                      >
                        {t('Required')}
                      </span>
                    ) : (
                      <button
                        type="button"
                        className="icon-button"
                        aria-label={t('Delete')}
                        onClick={() => edit(steps.filter((_, j) => j !== i))}
                      >
                        <Trash2 size={16} aria-hidden="true" />
                      </button>
                    )}
                  </div>
                </div>
                {open === step.id && known && (
                  <div className="step-options">
                    {known.fields.length === 0 ? (
                      <p className="muted">{t('This step has no settings.')}</p>
                    ) : (
                      known.fields.map((f) => (
                        <OptionField
                          key={f.key}
                          field={f}
                          value={(step.config ?? {})[f.key]}
                          onChange={(v) => setOption(i, f.key, v)}
                        />
                      ))
                    )}
                    {WITH_PROMPT.has(step.type) && (
                      <>
                        <ActionButton
                          action={showPrompt}
                          className="link-button"
                          onClick={() => void showPrompt.run(step.type)}
                        >
                          {t('Show the default prompt')}
                        </ActionButton>
                        <ActionNotice action={showPrompt} shown={actedOn(showPrompt, step.type)} />
                      </>
                    )}
                  </div>
                )}
              </li>
            );
          })}
        </ol>
        <div className="row-spread">
          <button type="button" className="button" onClick={() => setAdding(true)}>
            {t('Add step')}
          </button>
          <span className="muted">
            {tn(totalCalls, '≈ {n} AI call per article', '≈ {n} AI calls per article')}
          </span>
        </div>
        {adding && (
          <Modal wide title={t('Add a step')} onClose={() => setAdding(false)}>
            {GROUPS.map((group) => {
              const types = catalog.filter((c) => c.group === group);
              if (types.length === 0) return null;
              return (
                <section key={group} className="add-group">
                  <h3>{t(group)}</h3>
                  <div className="card-grid">
                    {types.map((c) => (
                      <button
                        key={c.type}
                        type="button"
                        className="card add-step"
                        onClick={() => add(c.type)}
                      >
                        <strong>{t(c.label)}</strong>
                        <span className="muted small">{t(c.help)}</span>
                      </button>
                    ))}
                  </div>
                </section>
              );
            })}
          </Modal>
        )}
        {prompt && (
          <Modal wide title={prompt.title} onClose={() => setPrompt(null)}>
            {/* A long prompt scrolls inside the window; the keyboard reaches it to scroll. */}
            <pre className="prompt-text" tabIndex={0} role="region" aria-label={prompt.title}>
              {prompt.text}
            </pre>
          </Modal>
        )}
      </Loaded>
    </Page>
  );
}

function OptionField({
  field,
  value,
  onChange,
}: {
  field: CatalogField;
  value: unknown;
  onChange: (value: unknown) => void;
}) {
  const { t } = useLang();
  const label = t(field.label);
  const hint = field.help ? t(field.help) : undefined;
  switch (field.type) {
    case 'textarea':
      return (
        <Field label={label} hint={hint}>
          <textarea
            value={typeof value === 'string' ? value : ''}
            onChange={(e) => onChange(e.target.value)}
          />
        </Field>
      );
    case 'select': {
      const options = field.options ?? [];
      const shown = typeof value === 'string' ? value : (options[0] ?? '');
      return (
        <Field label={label} hint={hint}>
          <select value={shown} onChange={(e) => onChange(e.target.value)}>
            {options.map((o) => (
              <option key={o} value={o}>
                {o === '' ? t('default') : t(o)}
              </option>
            ))}
          </select>
        </Field>
      );
    }
    case 'bool': {
      const checked = typeof value === 'boolean' ? value : field.default === true;
      return (
        <Field label={label} hint={hint}>
          <span className="check">
            <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
            {t('Yes')}
          </span>
        </Field>
      );
    }
    case 'number': {
      const shown = value === undefined ? (field.default ?? '') : value === null ? '' : value;
      return (
        <Field label={label} hint={hint}>
          <input
            type="number"
            step={0.1}
            value={String(shown)}
            onChange={(e) => onChange(numberValue(e.target.value))}
          />
        </Field>
      );
    }
    default:
      return (
        <Field label={label} hint={hint}>
          <input
            value={typeof value === 'string' ? value : ''}
            onChange={(e) => onChange(e.target.value)}
          />
        </Field>
      );
  }
}
