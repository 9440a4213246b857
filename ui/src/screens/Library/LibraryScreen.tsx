import { useRef, useState } from 'react';
import { api, call, errorText, useLiveData, type Site, type StyleDocument } from '../../bridge';
import {
  Field,
  Loaded,
  Notice,
  Page,
  SitePicker,
  Tabs,
  formatDateTime,
  formatNumber,
  useLoads,
} from '../../frame';
import { useLang } from '../../i18n';
import { isPdf, shortPassage, toBase64 } from './files';

type Kind = 'knowledge' | 'style';
const KINDS: readonly Kind[] = ['knowledge', 'style'];
export const KIND_LABELS: Record<Kind, string> = { knowledge: 'Knowledge', style: 'Style & tone' };

interface Hit {
  doc: string;
  text: string;
  score: number;
}

export function LibraryScreen() {
  const { t } = useLang();
  const [siteId, setSiteId] = useState<number | null>(null);
  const [kind, setKind] = useState<Kind>('knowledge');
  const [sites, , sitesLoad] = useLiveData<Site[]>(api.listSites, []);
  const [docs, reload, docsLoad] = useLiveData<StyleDocument[]>(
    () => call('list_style_documents', { kind, siteId }),
    [],
    [kind, siteId],
  );
  const load = useLoads(sitesLoad, docsLoad);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState('');
  const [name, setName] = useState('');
  const [text, setText] = useState('');
  const [query, setQuery] = useState('');
  const [hits, setHits] = useState<Hit[] | null>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const site = sites.find((s) => s.id === siteId) ?? null;

  const addFiles = async (files: File[]) => {
    setBusy(true);
    let added = 0;
    for (const file of files) {
      setNotice(t('Reading {name} and embedding it… this can take a while', { name: file.name }));
      try {
        if (isPdf(file.name)) {
          const bytes = new Uint8Array(await file.arrayBuffer());
          await call('add_style_pdf', {
            siteId,
            name: file.name,
            dataBase64: toBase64(bytes),
            kind,
          });
        } else {
          await call('add_style_document', {
            siteId,
            name: file.name,
            text: await file.text(),
            kind,
          });
        }
        added += 1;
      } catch (e) {
        setNotice(`✗ ${file.name}: ${errorText(e)}`);
        setBusy(false);
        reload();
        return;
      }
    }
    setNotice(`✓ ${t('{n} document(s) added', { n: added })}`);
    setBusy(false);
    reload();
  };

  const addPasted = () => {
    setBusy(true);
    setNotice(t('Embedding… this takes a few seconds'));
    call<number>('add_style_document', { siteId, name: name || t('Untitled'), text, kind })
      .then(
        (n) => {
          setNotice(
            `✓ ${n === 1 ? t('Stored {n} passage', { n }) : t('Stored {n} passages', { n })}`,
          );
          setName('');
          setText('');
          reload();
        },
        (e) => setNotice(`✗ ${errorText(e)}`),
      )
      .finally(() => setBusy(false));
  };

  const search = () => {
    if (query.trim() === '') return;
    const target = siteId ?? sites[0]?.id;
    if (target === undefined) return;
    call<Hit[]>('library_search', { siteId: target, query, kind }).then(setHits, (e) =>
      setNotice(`✗ ${errorText(e)}`),
    );
  };

  const explanation =
    kind === 'knowledge'
      ? t(
          'Add your own knowledge: manuals, price lists, research, product sheets, your methods. The text is cut into passages and stored as vectors. For every article the AI looks up the passages that fit the topic and uses them as facts.',
        )
      : t(
          'Add examples of your tone of voice or brand rules. For every article the most relevant passages are given to the writer as a style reference.',
        );
  const scope = site
    ? t('Showing documents for {site} plus the ones shared by all sites.', { site: site.name })
    : t('Documents added here are shared by all sites.');

  return (
    <Page
      title={t('Library')}
      actions={
        <SitePicker
          sites={sites}
          load={sitesLoad}
          value={siteId}
          allLabel={t('All sites (shared)')}
          onChange={(id) => {
            setSiteId(id);
            setHits(null);
          }}
        />
      }
    >
      <Tabs
        tabs={KINDS.map((k) => KIND_LABELS[k])}
        value={KIND_LABELS[kind]}
        onChange={(label) => {
          setKind(KINDS.find((k) => KIND_LABELS[k] === label) ?? 'knowledge');
          setHits(null);
        }}
      />
      <p className="muted intro">
        {explanation} {scope}
      </p>
      <Notice text={notice} />
      <button
        type="button"
        className="card upload-area"
        disabled={busy}
        onClick={() => chooser.current?.click()}
      >
        <strong>{busy ? t('Working…') : t('Choose PDF, text or Markdown files')}</strong>
        <span className="muted">
          {site
            ? t('They will be added to {site}', { site: site.name })
            : t('They will be shared by all sites')}
        </span>
      </button>
      <input
        ref={chooser}
        type="file"
        multiple
        hidden
        accept=".pdf,.txt,.md"
        aria-label={t('Choose PDF, text or Markdown files')}
        disabled={busy}
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          e.target.value = '';
          if (files.length > 0) void addFiles(files);
        }}
      />
      <details className="card paste-form">
        <summary>{t('…or paste text')}</summary>
        <Field label={t('Name')}>
          <input value={name} onChange={(e) => setName(e.target.value)} />
        </Field>
        <Field label={t('Text')}>
          <textarea className="tall" value={text} onChange={(e) => setText(e.target.value)} />
        </Field>
        <button
          type="button"
          className="button primary"
          disabled={busy || text.trim() === ''}
          onClick={addPasted}
        >
          {t('Add to library')}
        </button>
      </details>
      <Loaded load={load}>
        <section className="card">
          {docs.length === 0 ? (
            <p className="muted">{t('No documents yet.')}</p>
          ) : (
            <ul className="plain-list doc-list">
              {docs.map((d) => (
                <li key={d.id} className="row-spread">
                  <span>
                    <strong>{d.name}</strong>
                    <br />
                    <span className="muted small">
                      {d.site_name ?? t('All sites')} ·{' '}
                      {d.chunk_count === 1
                        ? t('{n} passage', { n: 1 })
                        : t('{n} passages', { n: d.chunk_count })}{' '}
                      · {formatDateTime(d.created_at)}
                    </span>
                  </span>
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={t('Delete')}
                    onClick={() => void api.deleteStyleDocument({ id: d.id }).then(reload, reload)}
                  >
                    ✕
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
        {docs.length > 0 && (
          <section className="card">
            <h2>{t('Test what the AI would find')}</h2>
            <div className="field-row">
              <input
                type="search"
                aria-label={t('Type an article topic or keyword')}
                value={query}
                placeholder={t('Type an article topic or keyword')}
                onChange={(e) => setQuery(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') search();
                }}
              />
              <button
                type="button"
                className="button"
                disabled={query.trim() === ''}
                onClick={search}
              >
                {t('Search')}
              </button>
            </div>
            {hits !== null &&
              (hits.length === 0 ? (
                <p className="muted">{t('Nothing relevant found for this topic.')}</p>
              ) : (
                <ul className="plain-list">
                  {hits.map((h, i) => (
                    <li key={i} className="hit">
                      <div className="row-spread">
                        <strong>{h.doc}</strong>
                        <span className="muted small">
                          {t('match {score}', { score: formatNumber(h.score, 3) })}
                        </span>
                      </div>
                      <p className="passage">{shortPassage(h.text)}</p>
                    </li>
                  ))}
                </ul>
              ))}
          </section>
        )}
      </Loaded>
    </Page>
  );
}
