import { useRef, useState } from 'react';
import { api, useLiveData, type Site, type Template } from '../../bridge';
import {
  ActionButton,
  ActionNotice,
  EmptyState,
  Field,
  Loaded,
  Modal,
  Page,
  SaveButton,
  Select,
  actedOn,
  askConfirm,
  sameForm,
  useAction,
  useLoads,
  useForm,
  useRowFocus,
  told,
  NO_CHOICE,
  useSaveThenClose,
} from '../../frame';
import { useLang } from '../../i18n';
import {
  INTENTS,
  NEW_TEMPLATE,
  draftOf,
  intentLabel,
  intentsOf,
  toSend,
  type Draft,
} from './template';

export function TemplatesScreen() {
  const { t } = useLang();
  const [templates, reload, templatesLoad] = useLiveData<Template[]>(
    () => api.listTemplates({ siteId: null }),
    [],
  );
  const [sites, , sitesLoad] = useLiveData<Site[]>(api.listSites, []);
  const load = useLoads(templatesLoad, sitesLoad);
  const [editing, setEditing] = useState<Draft | null>(null);

  // The cards share one delete: a card shows its own state. A card gone leaves the focus on
  // a neighbour.
  const grid = useRef<HTMLDivElement>(null);
  const cardGone = useRowFocus(grid, { rows: ':scope > .template-card' });
  const removeLeft = {
    scope: NO_CHOICE,
    what: (id: number) =>
      told('The template "{name}" was not deleted', id, {
        name: templates.find((tpl) => tpl.id === id)?.name ?? '',
      }),
    stale: reload,
  };
  const remove = useAction(
    (id: number) =>
      api.deleteTemplate({ id }).then(() => {
        cardGone(id);
        reload();
      }),
    removeLeft,
  );
  const confirmRemove = async (id: number) => {
    if (!(await askConfirm(t('Delete this template? Articles using it fall back to automatic.'))))
      return;
    await remove.run(id);
  };

  const edit = (draft: Draft | null) => setEditing(draft);

  return (
    <Page
      title={t('Article templates')}
      actions={
        <button type="button" className="button primary" onClick={() => edit({ ...NEW_TEMPLATE })}>
          {t('+ New template')}
        </button>
      }
    >
      <p className="muted intro">
        {t(
          'A template tells the writer how a type of article is built: a review, a how-to, a recipe, or any type you invent. Connect a template to a whole cluster (under Topics), to single articles (in the content queue), or let it be chosen automatically by search intent.',
        )}
      </p>
      <Loaded load={load}>
        {templates.length === 0 ? (
          <EmptyState>{t('No templates yet.')}</EmptyState>
        ) : (
          <div className="card-grid" ref={grid}>
            {templates.map((tpl) => (
              <article key={tpl.id} className="card template-card" data-id={tpl.id}>
                <div className="row-spread">
                  <strong>{tpl.name}</strong>
                  <span className="muted small">{tpl.site_name ?? t('All sites')}</span>
                </div>
                {tpl.description && <p className="muted">{tpl.description}</p>}
                <div className="chips">
                  {tpl.word_count ? (
                    <span className="pill pill-grey">{t('~{n} words', { n: tpl.word_count })}</span>
                  ) : null}
                  {intentsOf(tpl).map((intent) => (
                    <span key={intent} className="pill pill-indigo">
                      {t('auto: {intent}', { intent: t(intentLabel(intent)) })}
                    </span>
                  ))}
                  <span className="pill pill-grey">{t('used {n}×', { n: tpl.uses })}</span>
                </div>
                <div className="button-row">
                  <button type="button" className="button" onClick={() => edit(draftOf(tpl))}>
                    {t('Edit')}
                  </button>
                  <ActionButton
                    action={remove}
                    busy={remove.busy && actedOn(remove, tpl.id)}
                    onClick={() => void confirmRemove(tpl.id)}
                  >
                    {t('Delete')}
                  </ActionButton>
                </div>
                <ActionNotice action={remove} shown={actedOn(remove, tpl.id)} />
              </article>
            ))}
          </div>
        )}
      </Loaded>
      {editing && (
        <TemplateEditor
          initial={editing}
          sites={sites}
          reload={reload}
          onSaved={() => {
            edit(null);
            reload();
          }}
          onCancel={() => edit(null)}
        />
      )}
    </Page>
  );
}

function TemplateEditor({
  initial,
  sites,
  reload,
  onSaved,
  onCancel,
}: {
  initial: Draft;
  sites: Site[];
  reload: () => void;
  onSaved: () => void;
  onCancel: () => void;
}) {
  const { t } = useLang();
  // Changed when what Save would send differs: a field added and left empty is not sent.
  const edited = useForm(() => Promise.resolve(initial), [initial.id ?? null], {
    name: 'template',
    same: (a, b) => sameForm(toSend(a), toSend(b)),
    opened: initial,
  });
  const draft = edited.form ?? initial;
  const cancel = edited.guard;
  const change = (patch: Partial<Draft>) => edited.setForm((d) => ({ ...d, ...patch }));
  // A refused save is shown in the window, beside Save; a press during a save is sent after it.
  // A new template's save answers no id: the newest of its name is it, so a later Save updates
  // it rather than adding another.
  const save = useAction(
    edited.saving(
      async (sent) => {
        await api.saveTemplate({ template: toSend(sent) });
        if (sent.id !== undefined) return { id: sent.id };
        const rows = await api.listTemplates({ siteId: null });
        const made = rows
          .filter((r) => r.name === toSend(sent).name && r.site_id === sent.site_id)
          .reduce<number | undefined>(
            (max, r) => (max === undefined || r.id > max ? r.id : max),
            undefined,
          );
        if (made !== undefined) edited.setForm((d) => ({ ...d, id: made }));
        return { id: made };
      },
      (sent, made) => ({ ...sent, id: made.id }),
    ),
    // Until it has an id, a second press would add a second template: it is refused in words.
    {
      scope: NO_CHOICE,
      what: told('The template "{name}" was not saved', draft.id ?? 'new', { name: draft.name }),
      stale: reload,
      whileBusy: draft.id === undefined ? 'refuse' : 'queue',
    },
  );
  const onSave = useSaveThenClose(save, edited.dirty, onSaved);
  const setField = (i: number, label: string) =>
    change({ fields: draft.fields.map((f, j) => (j === i ? { ...f, label } : f)) });

  return (
    <Modal
      wide
      title={draft.id === undefined ? t('New template') : draft.name}
      onClose={() => cancel(onCancel)}
    >
      <div className="grid-2">
        <Field label={t('Name')}>
          <input
            value={draft.name}
            placeholder={t('e.g. Recipe, Review, How-to')}
            onChange={(e) => change({ name: e.target.value })}
          />
        </Field>
        <Field label={t('Available for')}>
          <Select
            value={draft.site_id === null ? '' : String(draft.site_id)}
            options={[
              { value: '', label: t('All sites') },
              ...sites.map((s) => ({ value: String(s.id), label: s.name })),
            ]}
            onChange={(value) => change({ site_id: value === '' ? null : Number(value) })}
          />
        </Field>
      </div>
      <Field label={t('Description')}>
        <input
          value={draft.description}
          onChange={(e) => change({ description: e.target.value })}
        />
      </Field>
      <Field
        label={t('How must the article be written?')}
        hint={t(
          'Describe the structure: sections in order, lists, tables, what each part must contain, what to avoid. The writer follows this strictly.',
        )}
      >
        <textarea
          className="mono tall"
          value={draft.instructions}
          onChange={(e) => change({ instructions: e.target.value })}
        />
      </Field>
      <Field label={t('Target length (words)')}>
        <input
          type="number"
          value={draft.word_count ?? ''}
          onChange={(e) =>
            change({ word_count: e.target.value === '' ? null : Number(e.target.value) })
          }
        />
      </Field>
      <fieldset className="field">
        <legend className="field-label">{t('Use automatically for search intent')}</legend>
        <div className="check-row">
          {INTENTS.map((intent) => (
            <label key={intent} className="check">
              <input
                type="checkbox"
                checked={draft.match_intents.includes(intent)}
                onChange={(e) =>
                  change({
                    match_intents: e.target.checked
                      ? [...draft.match_intents, intent]
                      : draft.match_intents.filter((i) => i !== intent),
                  })
                }
              />
              {t(intentLabel(intent))}
            </label>
          ))}
        </div>
        <span className="field-hint">
          {t('Used when an article has no template of its own and its topic has no default.')}
        </span>
      </fieldset>
      <fieldset className="field">
        <legend className="field-label">
          {t('Extra fields to fill in per article (optional)')}
        </legend>
        <p className="muted small">
          {t(
            'For example servings and cooking time for a recipe, or a rating for a review. The values are given to the writer as facts.',
          )}
        </p>
        {draft.fields.map((f, i) => (
          <div key={i} className="field-row">
            <input
              aria-label={t('Field name, e.g. Servings')}
              value={f.label}
              placeholder={t('Field name, e.g. Servings')}
              onChange={(e) => setField(i, e.target.value)}
            />
            <button
              type="button"
              className="icon-button"
              aria-label={t('Remove')}
              onClick={() => change({ fields: draft.fields.filter((_, j) => j !== i) })}
            >
              ✕
            </button>
          </div>
        ))}
        <button
          type="button"
          className="button"
          onClick={() => change({ fields: [...draft.fields, { label: '' }] })}
        >
          {t('+ Add field')}
        </button>
      </fieldset>
      <div className="modal-footer">
        <div className="button-row end">
          <button type="button" className="button" onClick={() => cancel(onCancel)}>
            {t('Cancel')}
          </button>
          <SaveButton action={save} disabled={draft.name.trim() === ''} onClick={onSave}>
            {t('Save')}
          </SaveButton>
        </div>
        <ActionNotice action={save} />
      </div>
    </Modal>
  );
}
