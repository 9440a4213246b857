import { ArrowRight } from 'lucide-react';
import { useRef, useState } from 'react';
import { api, useLiveData, type Category, type Site } from '../../bridge';
import { FilePicker } from '../../components';
import {
  ActionButton,
  ActionNotice,
  Field,
  Loaded,
  Notice,
  Page,
  actedOn,
  chosenSite,
  pending,
  useAction,
  useDraft,
  useGo,
  useLoads,
  useRowFocus,
  told,
} from '../../frame';
import { useLang } from '../../i18n';
import { parseCategoryFile } from './csv';

export function CategoriesScreen() {
  const { t, tn } = useLang();
  const [categories, reload, categoriesLoad] = useLiveData<Category[]>(
    () => api.listCategories({ siteId: null }),
    [],
  );
  const [sites, , sitesLoad] = useLiveData<Site[]>(api.listSites, []);
  const load = useLoads(sitesLoad, categoriesLoad);
  const [siteId, setSiteId] = useState<number | null>(null);
  const site = chosenSite(sites, siteId);
  const draft = useDraft({ name: '', description: '' }, { name: 'category', choice: site?.id });
  const { name, description } = draft.form;
  const go = useGo();
  const [notice, setNotice] = useState('');
  const nameField = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  // A deleted row goes with the reload; the last one takes the list with it.
  const rowGone = useRowFocus(list);

  // A category belongs to a site: without one nothing is sent, and the way to Sites is shown.
  const siteName = site?.name ?? '';
  const addLeft = {
    scope: site?.id ?? null,
    what: told('The category "{name}" was not added to {site}', `${site?.id}:${name}`, {
      name,
      site: siteName,
    }),
    stale: reload,
  };
  const add = useAction(
    draft.sending((sent) => {
      if (site === null) return Promise.reject(new Error('Add a site first.'));
      return api.saveCategory({ category: { site_id: site.id, ...sent } }).then(() => true);
    }),
    addLeft,
  );
  const onAdd = () =>
    void add.run().then((answer) => {
      if (answer === undefined) return;
      // "Add" is disabled once the name is emptied: the next name is typed where the last was.
      nameField.current?.focus();
      reload();
    });

  const importLeft = {
    scope: site?.id ?? null,
    what: told('The categories file was not imported into {site}', site?.id ?? '', {
      site: siteName,
    }),
    stale: reload,
  };
  const categoryName = (id: number) => categories.find((c) => c.id === id)?.name ?? `#${id}`;
  const importFile = useAction(async (file: File) => {
    const rows = parseCategoryFile(await file.text());
    const summary = await api.importCategories({ rows });
    setNotice(`✓ ${summary}`);
    reload();
  }, importLeft);

  // Another row's delete pressed while one runs waits its turn.
  const remove = useAction(
    (id: number) =>
      api.deleteCategory({ id }).then(() => {
        rowGone(id);
        reload();
      }),
    {
      scope: site?.id ?? null,
      whileBusy: 'queue',
      what: (id: number) =>
        told('The category "{name}" was not deleted', id, { name: categoryName(id) }),
      stale: reload,
    },
  );

  return (
    <Page title={t('Categories')}>
      <Notice text={notice} />
      <Loaded load={load}>
        <section className="card">
          <div className="field-row bottom">
            {sites.length === 0 ? (
              <button type="button" className="button" onClick={() => go('sites')}>
                {t('No sites yet')}
                <ArrowRight size={15} aria-hidden="true" />
              </button>
            ) : (
              <Field label={t('Site')}>
                <select
                  data-view
                  aria-label={t('Site')}
                  value={site ? String(site.id) : ''}
                  onChange={(e) => {
                    const chosen = Number(e.target.value);
                    draft.drop(() => setSiteId(chosen));
                  }}
                >
                  {sites.map((s) => (
                    <option key={s.id} value={String(s.id)}>
                      {s.name}
                    </option>
                  ))}
                </select>
              </Field>
            )}
            <Field label={t('Name')}>
              <input
                ref={nameField}
                value={name}
                onChange={(e) => draft.set('name', e.target.value)}
              />
            </Field>
            <Field label={t('Description')}>
              <input
                value={description}
                onChange={(e) => draft.set('description', e.target.value)}
              />
            </Field>
            <ActionButton
              action={add}
              className="button primary"
              disabled={name === ''}
              onClick={onAdd}
            >
              {t('Add')}
            </ActionButton>
          </div>
          <ActionNotice action={add} />
          <div className="field">
            <span className="field-label">
              {t('Import CSV (header: site, name, description):')}
            </span>
            <FilePicker
              accept=".csv,.tsv,.txt"
              label={t('Import CSV (header: site, name, description):')}
              disabled={importFile.busy}
              onFiles={([file]) => void importFile.run(file)}
            />
            <ActionNotice action={importFile} />
          </div>
        </section>
        <section className="card">
          {categories.length === 0 ? (
            <p className="muted">{t('No categories yet. Topic ideas need at least one.')}</p>
          ) : (
            <ul className="plain-list" ref={list} tabIndex={-1} aria-label={t('Categories')}>
              {categories.map((c) => (
                <li key={c.id} className="row-spread" data-id={c.id}>
                  <span>
                    <strong>{c.name}</strong>
                    <br />
                    <span className="muted small">
                      {c.site_name} · {tn(c.topic_count, '{n} topic', '{n} topics')}
                      {c.description ? ` · ${c.description}` : ''}
                    </span>
                  </span>
                  {/* Deleting needs no confirmation; a failure shows at the row. */}
                  <ActionButton
                    action={remove}
                    busy={pending(remove, c.id)}
                    className="icon-button"
                    aria-label={t('Delete')}
                    onClick={() => void remove.run(c.id)}
                  >
                    ✕
                  </ActionButton>
                  <ActionNotice action={remove} shown={actedOn(remove, c.id)} named />
                </li>
              ))}
            </ul>
          )}
        </section>
      </Loaded>
    </Page>
  );
}
