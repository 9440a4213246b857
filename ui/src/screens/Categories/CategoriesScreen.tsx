import { useRef, useState } from 'react';
import { api, errorText, useLiveData, type Category, type Site } from '../../bridge';
import { FilePicker } from '../../components';
import { Field, Loaded, Notice, Page, chosenSite, useLoads } from '../../frame';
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
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [notice, setNotice] = useState('');
  const site = chosenSite(sites, siteId);
  const nameField = useRef<HTMLInputElement>(null);

  const add = () =>
    api.saveCategory({ category: { site_id: site?.id ?? null, name, description } }).then(
      () => {
        setName('');
        setDescription('');
        // "Add" is disabled once the name is emptied: the next name is typed where the last was.
        nameField.current?.focus();
        reload();
      },
      (e) => setNotice(`✗ ${errorText(e)}`),
    );

  const importFile = async (file: File) => {
    const rows = parseCategoryFile(await file.text());
    api.importCategories({ rows }).then(
      (summary) => {
        setNotice(`✓ ${summary}`);
        reload();
      },
      (e) => setNotice(`✗ ${errorText(e)}`),
    );
  };

  return (
    <Page title={t('Categories')}>
      <Notice text={notice} />
      <Loaded load={load}>
        <section className="card">
          <div className="field-row bottom">
            <Field label={t('Site')}>
              <select
                data-view
                aria-label={t('Site')}
                value={site ? String(site.id) : ''}
                onChange={(e) => setSiteId(Number(e.target.value))}
              >
                {sites.map((s) => (
                  <option key={s.id} value={String(s.id)}>
                    {s.name}
                  </option>
                ))}
              </select>
            </Field>
            <Field label={t('Name')}>
              <input ref={nameField} value={name} onChange={(e) => setName(e.target.value)} />
            </Field>
            <Field label={t('Description')}>
              <input value={description} onChange={(e) => setDescription(e.target.value)} />
            </Field>
            <button
              type="button"
              className="button primary"
              disabled={name === ''}
              onClick={() => void add()}
            >
              {t('Add')}
            </button>
          </div>
          <div className="field">
            <span className="field-label">
              {t('Import CSV (header: site, name, description):')}
            </span>
            <FilePicker
              accept=".csv,.tsv,.txt"
              label={t('Import CSV (header: site, name, description):')}
              onFiles={([file]) => void importFile(file)}
            />
          </div>
        </section>
        <section className="card">
          {categories.length === 0 ? (
            <p className="muted">{t('No categories yet. Topic ideas need at least one.')}</p>
          ) : (
            <ul className="plain-list">
              {categories.map((c) => (
                <li key={c.id} className="row-spread">
                  <span>
                    <strong>{c.name}</strong>
                    <br />
                    <span className="muted small">
                      {c.site_name} · {tn(c.topic_count, '{n} topic', '{n} topics')}
                      {c.description ? ` · ${c.description}` : ''}
                    </span>
                  </span>
                  {/* Deleting needs no confirmation; a failure shows nothing. */}
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={t('Delete')}
                    onClick={() => void api.deleteCategory({ id: c.id }).then(reload, reload)}
                  >
                    ✕
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
      </Loaded>
    </Page>
  );
}
