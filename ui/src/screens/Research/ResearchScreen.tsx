import { useMemo, useState } from 'react';
import {
  api,
  errorText,
  useLiveData,
  useScopedData,
  type ResearchSessionRow,
  type Site,
} from '../../bridge';
import {
  ActionButton,
  ActionNotice,
  EmptyState,
  Field,
  Loaded,
  Page,
  SitePicker,
  chosenSite,
  focusMain,
  formatDateTime,
  useAction,
  sameForm,
  useDraft,
  useLoads,
  useSubView,
  told,
  NO_CHOICE,
} from '../../frame';
import { useLang } from '../../i18n';
import { canStart, languageChoices, parseSeeds } from './figures';
import { ResearchBadge } from './ResearchBadge';
import { SessionScreen } from './SessionScreen';

type View = { kind: 'list' } | { kind: 'create' } | { kind: 'show'; id: number };

export function ResearchScreen() {
  const [view, setShown] = useState<View>({ kind: 'list' });
  // Each view replaces the last: the keyboard goes on from the top of the new one.
  const setView = (next: View) => {
    focusMain();
    setShown(next);
  };
  const toList = () => setView({ kind: 'list' });
  if (view.kind === 'create')
    return (
      <NewSession
        onBack={toList}
        onStarted={(id) => setView(id ? { kind: 'show', id } : { kind: 'list' })}
      />
    );
  if (view.kind === 'show') return <SessionScreen id={view.id} onBack={toList} />;
  return (
    <SessionList
      onNew={() => setView({ kind: 'create' })}
      onOpen={(id) => setView({ kind: 'show', id })}
    />
  );
}

function SessionList({ onNew, onOpen }: { onNew: () => void; onOpen: (id: number) => void }) {
  const { t, tn } = useLang();
  const [siteId, setSiteId] = useState<number | null>(null);
  const [search, setSearch] = useState('');
  const [sites, , sitesLoad] = useLiveData<Site[]>(api.listSites, []);
  // The rows shown are those asked for the site and the text now chosen, never a late answer
  // to an earlier choice.
  const asked = useMemo(() => ({ siteId, search }), [siteId, search]);
  const [sessions, , sessionsLoad] = useScopedData<ResearchSessionRow[], typeof asked>(
    (q) => api.krListSessions({ siteId: q.siteId, search: q.search === '' ? null : q.search }),
    [],
    asked,
  );
  const load = useLoads(sitesLoad, sessionsLoad);
  return (
    <Page
      title={t('Keyword research')}
      actions={
        <>
          <input
            type="search"
            className="search-field"
            aria-label={t('Search seed keywords…')}
            placeholder={t('Search seed keywords…')}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          <SitePicker
            sites={sites}
            load={sitesLoad}
            value={siteId}
            allLabel={t('All sites')}
            onChange={setSiteId}
          />
          <button type="button" className="button primary" onClick={onNew}>
            {t('+ New research')}
          </button>
        </>
      }
    >
      <Loaded load={load}>
        {sessions.length === 0 ? (
          <EmptyState
            action={
              <button type="button" className="button primary" onClick={onNew}>
                {t('+ New research')}
              </button>
            }
          >
            {t('No keyword research yet. Start one with a few seed keywords.')}
          </EmptyState>
        ) : (
          <section className="card">
            <ul className="plain-list">
              {sessions.map((s) => (
                <li key={s.id}>
                  <button
                    type="button"
                    className="row-spread list-button"
                    onClick={() => onOpen(s.id)}
                  >
                    <span>
                      <strong>{(s.seeds ?? []).join(', ')}</strong>
                      <br />
                      <span className="muted small">
                        {[
                          s.site_name ?? '',
                          `${s.language}/${s.country}`,
                          tn(s.keyword_count, '{n} keyword', '{n} keywords'),
                          tn(s.cluster_count, '{n} cluster', '{n} clusters'),
                          formatDateTime(s.created_at),
                        ].join(' · ')}
                      </span>
                      {s.status === 'failed' && s.error && (
                        <>
                          <br />
                          <span className="bad small">{errorText(s.error)}</span>
                        </>
                      )}
                    </span>
                    <ResearchBadge kind="status" value={s.status} />
                  </button>
                </li>
              ))}
            </ul>
          </section>
        )}
      </Loaded>
    </Page>
  );
}

// The fields of a new research as they open.
const NEW_SESSION = {
  siteId: null as number | null,
  seedText: '',
  language: null as string | null,
  country: null as string | null,
  depth: 2,
  maxKeywords: 150,
  maxSerp: 75,
};

// A site's language or country, or 'nl' where it has none.
const siteText = (value: unknown) => (typeof value === 'string' && value ? value : 'nl');

function NewSession({
  onBack,
  onStarted,
}: {
  onBack: () => void;
  onStarted: (id: number | null) => void;
}) {
  const { t } = useLang();
  useSubView();
  const [sites, , sitesLoad] = useLiveData<Site[]>(api.listSites, []);
  // A language or country of null follows the site: typing what it shows is no change.
  const shownAs = (f: typeof NEW_SESSION) => {
    const chosen = chosenSite(sites, f.siteId);
    return {
      ...f,
      siteId: chosen?.id ?? null,
      language: f.language ?? siteText(chosen?.language),
      country: f.country ?? siteText(chosen?.country),
    };
  };
  const { form, set, sending, drop, scope } = useDraft(NEW_SESSION, {
    name: 'research-new',
    same: (a, b) => sameForm(shownAs(a), shownAs(b)),
  });
  const site = chosenSite(sites, form.siteId);
  const usedSite = site?.id ?? null;
  const [caps, , capsLoad] = useScopedData(
    (id: number | null) => api.krCapabilities({ siteId: id }),
    { serper: false, llm: false },
    usedSite,
  );
  const sitesState = useLoads(sitesLoad);
  const capsState = useLoads(capsLoad);
  const seeds = parseSeeds(form.seedText);
  const lang = form.language ?? siteText(site?.language);
  const ctry = form.country ?? siteText(site?.country);
  const both = caps.serper && caps.llm;
  // An emptied number field holds 0, which the core refuses with its own message.
  const num = (text: string) => Number(text) || 0;

  // While Start is on its way what it sent is no unsaved work; a failure makes it unsaved
  // again. A start the user left (Back, another screen) opens nothing when it answers.
  const start = useAction(
    sending((sent) => {
      const chosen = chosenSite(sites, sent.siteId);
      if (chosen === null) return Promise.reject(new Error('Add a site first.'));
      return api
        .krCreateSession({
          siteId: chosen.id,
          seeds: parseSeeds(sent.seedText),
          language: sent.language ?? siteText(chosen.language),
          country: sent.country ?? siteText(chosen.country),
          maxDepth: sent.depth,
          maxKeywords: sent.maxKeywords,
          maxSerpAnalysis: sent.maxSerp,
        })
        .then((id) => ({ id }));
    }),
    {
      scope: NO_CHOICE,
      what: told('The keyword research for {seeds} was not started', seeds.join(', '), {
        seeds: seeds.join(', '),
      }),
      stale: null,
    },
  );
  const onStart = () =>
    void start.run().then((answer) => {
      if (answer === undefined) return;
      // Start goes with this view: the keyboard goes on from the session's page.
      focusMain();
      onStarted(typeof answer.id === 'number' ? answer.id : null);
    });

  return (
    <Page
      title={t('New keyword research')}
      actions={
        <button type="button" className="button" onClick={() => drop(onBack)}>
          {t('← Back')}
        </button>
      }
    >
      <Loaded load={sitesState}>
        <section className="card" ref={scope}>
          <Field label={t('Site')}>
            <select
              aria-label={t('Site')}
              value={site ? String(site.id) : ''}
              onChange={(e) => {
                set('siteId', Number(e.target.value));
                set('language', null);
                set('country', null);
              }}
            >
              {sites.map((s) => (
                <option key={s.id} value={String(s.id)}>
                  {s.name}
                </option>
              ))}
            </select>
          </Field>
          <Field
            label={t('Seed keywords ({n}/5)', { n: seeds.length })}
            hint={t('One per line, at most 5.')}
          >
            <textarea
              value={form.seedText}
              placeholder={[t('crm software'), t('customer service tools')].join('\n')}
              onChange={(e) => set('seedText', e.target.value)}
            />
          </Field>
          <div className="grid-2">
            <Field label={t('Language')}>
              <select
                aria-label={t('Language')}
                value={lang}
                onChange={(e) => set('language', e.target.value)}
              >
                {languageChoices(lang).map((code) => (
                  <option key={code} value={code}>
                    {code}
                  </option>
                ))}
              </select>
            </Field>
            <Field label={t('Country (Google gl)')}>
              <input value={ctry} maxLength={5} onChange={(e) => set('country', e.target.value)} />
            </Field>
          </div>
          <div className="grid-2">
            <Field label={t('Autosuggest depth (1-3)')}>
              <input
                type="number"
                min={1}
                max={3}
                value={String(form.depth)}
                onChange={(e) => set('depth', num(e.target.value))}
              />
            </Field>
            <Field label={t('Max keywords (10-300)')}>
              <input
                type="number"
                min={10}
                max={300}
                value={String(form.maxKeywords)}
                onChange={(e) => set('maxKeywords', num(e.target.value))}
              />
            </Field>
            <Field
              label={t('Max SERP analyses (10-150)')}
              hint={both ? t('Uses 1 Serper credit each') : undefined}
            >
              <input
                type="number"
                min={10}
                max={150}
                value={String(form.maxSerp)}
                onChange={(e) => set('maxSerp', num(e.target.value))}
              />
            </Field>
          </div>
          <div className="card capability">
            <p>✓ {t('Google Autosuggest discovery: always.')}</p>
            <Loaded load={capsState}>
              <p>
                {caps.serper ? '✓' : '✗'}{' '}
                {t('Serper key: related searches, People Also Ask and SERP analysis')}
                {!caps.serper && <> {t('(add a Serper key in Settings or on the site)')}</>}
              </p>
              <p>
                {caps.llm ? '✓' : '✗'} {t('AI key: SERP scoring and clustering into topics')}
                {!caps.llm && <> {t('(add a key in Settings)')}</>}
              </p>
              {!both && (
                <p className="muted">
                  {t('Without both keys keywords are scored with neutral weakness/intent (50/50).')}
                </p>
              )}
            </Loaded>
          </div>
          <ActionButton
            action={start}
            className="button primary"
            disabled={!canStart(seeds, site !== null, false)}
            onClick={onStart}
          >
            {start.busy ? t('Starting…') : t('Start research')}
          </ActionButton>
          <ActionNotice action={start} />
        </section>
      </Loaded>
    </Page>
  );
}
