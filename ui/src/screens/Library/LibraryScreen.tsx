import { useRef, useState } from 'react';
import { api, call, errorText, useLiveData, type Site, type StyleDocument } from '../../bridge';
import {
  ActionButton,
  ActionNotice,
  Field,
  Loaded,
  Notice,
  Page,
  SitePicker,
  Tabs,
  actedOn,
  formatDateTime,
  formatNumber,
  useAction,
  useActionNotices,
  useDraft,
  useLoads,
  pending,
  useRowFocus,
  STORES_NOTHING,
  told,
  words,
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
  // What the last add did, beside the control that added; any later action replaces it.
  const notices = useActionNotices<'files' | 'paste'>();
  // Pasted text belongs to the site and kind it was typed for: choosing another asks first.
  const pasted = useDraft(
    { name: '', text: '' },
    { name: 'pasted text', choice: `${siteId}/${kind}` },
  );
  const { name, text } = pasted.form;
  const [pasting, setPasting] = useState(false);
  const [query, setQuery] = useState('');
  const [hits, setHits] = useState<Hit[] | null>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const pasteName = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const site = sites.find((s) => s.id === siteId) ?? null;
  // The actions serve the site and kind shown: one the user left tells its failure above the
  // screen, and its success only reloads the list. Another file or row's delete pressed while
  // one is sent waits its turn.
  // Kept as words: a failure told later reads in the language chosen then.
  const placeName = words('{kind} of {site}', {
    kind: words(KIND_LABELS[kind]),
    site: site?.name ?? words('All sites'),
  });
  const place = `${siteId}/${kind}`;
  const here = { scope: place, stale: reload };

  const addedText = (names: string[]) =>
    `✓ ${t('{n} document(s) added', { n: names.length })}: ${names.join(', ')}`;
  // Every file is sent, whatever became of the one before: the added ones are named in the
  // notice, and each that failed leads its own error in the failure.
  const addFiles = useAction(
    async (files: File[]) => {
      const added: string[] = [];
      const failed: string[] = [];
      try {
        for (const file of files) {
          notices.show(
            'files',
            t('Reading {name} and embedding it… this can take a while', { name: file.name }),
          );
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
            added.push(file.name);
          } catch (e) {
            failed.push(`${file.name}: ${errorText(e)}`);
          }
        }
      } finally {
        reload();
      }
      notices.show('files', added.length === 0 ? '' : addedText(added));
      if (failed.length > 0) throw new Error(failed.join(' · '));
      return added;
    },
    {
      ...here,
      whileBusy: 'queue',
      what: told('The documents for {place} were not all added', place, { place: placeName }),
    },
  );
  const onFiles = (files: File[]) => void addFiles.run(files);

  // What was sent is emptied once stored, unless it was typed over meanwhile.
  const addPasted = useAction(
    pasted.sending(async (sent) => {
      notices.show('paste', t('Embedding… this takes a few seconds'));
      try {
        return await call<number>('add_style_document', {
          siteId,
          name: sent.name || t('Untitled'),
          text: sent.text,
          kind,
        });
      } catch (e) {
        notices.clear();
        throw e;
      }
    }),
    {
      ...here,
      what: told('The pasted text for {place} was not stored', place, { place: placeName }),
      // Stored, the text is emptied and Add with it: the next paste starts at its name.
      focus: () => pasteName.current,
    },
  );
  const onPaste = () =>
    void addPasted.run().then((n) => {
      if (n === undefined) return;
      notices.show(
        'paste',
        `✓ ${n === 1 ? t('Stored {n} passage', { n }) : t('Stored {n} passages', { n })}`,
      );
      reload();
    });
  const busy = addFiles.busy || addPasted.busy;

  // The list goes with its last document: the section holding it takes the focus then.
  const docsCard = useRef<HTMLElement>(null);
  const rowGone = useRowFocus(list, { fallback: () => docsCard.current });
  const remove = useAction(
    (id: number) => {
      notices.clear();
      return api.deleteStyleDocument({ id }).then(() => true);
    },
    {
      ...here,
      whileBusy: 'queue',
      what: (id: number) =>
        told('The document "{name}" of {place} was not deleted', id, {
          name: docs.find((d) => d.id === id)?.name ?? '',
          place: placeName,
        }),
    },
  );
  const onRemove = (id: number) =>
    void remove.run(id).then((answer) => {
      if (answer === undefined) return;
      rowGone(id);
      reload();
    });

  // Hits belong to the site and kind they were asked for.
  const search = useAction(
    async (asked: string) => {
      notices.clear();
      const target = siteId ?? sites[0]?.id;
      if (target === undefined) return null;
      return call<Hit[]>('library_search', { siteId: target, query: asked, kind });
    },
    { ...STORES_NOTHING, scope: here.scope },
  );
  const runSearch = () => {
    if (query.trim() !== '')
      void search.run(query).then((found) => {
        if (found) setHits(found);
      });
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
          onChange={(id) =>
            pasted.drop(() => {
              notices.clear();
              setSiteId(id);
              setHits(null);
            })
          }
        />
      }
    >
      <Tabs
        tabs={KINDS.map((k) => KIND_LABELS[k])}
        value={KIND_LABELS[kind]}
        onChange={(label) =>
          pasted.drop(() => {
            notices.clear();
            setKind(KINDS.find((k) => KIND_LABELS[k] === label) ?? 'knowledge');
            setHits(null);
          })
        }
      />
      <p className="muted intro">
        {explanation} {scope}
      </p>
      {/* Adding needs the site list: it goes where the picker says. */}
      <Loaded load={load}>
        <button
          type="button"
          className="card upload-area"
          disabled={addPasted.busy}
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
          disabled={addPasted.busy}
          onChange={(e) => {
            const files = Array.from(e.target.files ?? []);
            e.target.value = '';
            if (files.length > 0) onFiles(files);
          }}
        />
        <Notice text={notices.at('files')} />
        <ActionNotice action={addFiles} />
        {/* Open as the user left it when the list loads again (another tab or site). */}
        <details
          className="card paste-form"
          open={pasting}
          onToggle={(e) => setPasting(e.currentTarget.open)}
        >
          <summary>{t('…or paste text')}</summary>
          <Field label={t('Name')}>
            <input
              ref={pasteName}
              value={name}
              onChange={(e) => pasted.set('name', e.target.value)}
            />
          </Field>
          <Field label={t('Text')}>
            <textarea
              className="tall"
              value={text}
              onChange={(e) => pasted.set('text', e.target.value)}
            />
          </Field>
          <ActionButton
            action={addPasted}
            className="button primary"
            disabled={addFiles.busy || text.trim() === ''}
            onClick={onPaste}
          >
            {t('Add to library')}
          </ActionButton>
          <Notice text={notices.at('paste')} />
          <ActionNotice action={addPasted} />
        </details>
        <section className="card" ref={docsCard} tabIndex={-1} aria-label={t('Library')}>
          {docs.length === 0 ? (
            <p className="muted">{t('No documents yet.')}</p>
          ) : (
            <ul className="plain-list doc-list" ref={list} tabIndex={-1} aria-label={t('Library')}>
              {docs.map((d) => (
                <li key={d.id} className="row-spread" data-id={d.id}>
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
                  <ActionButton
                    action={remove}
                    busy={pending(remove, d.id)}
                    className="icon-button"
                    aria-label={t('Delete')}
                    onClick={() => onRemove(d.id)}
                  >
                    ✕
                  </ActionButton>
                  <ActionNotice action={remove} shown={actedOn(remove, d.id)} />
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
                  if (e.key === 'Enter') runSearch();
                }}
              />
              <ActionButton action={search} disabled={query.trim() === ''} onClick={runSearch}>
                {t('Search')}
              </ActionButton>
            </div>
            <ActionNotice action={search} />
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
