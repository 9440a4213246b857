import { useMemo, useRef, useState } from 'react';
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
  DISCARD_QUESTION,
  EmptyState,
  Field,
  Loaded,
  Page,
  SitePicker,
  chosenSite,
  focusMain,
  formatDateTime,
  leaveUnsaved,
  settleFields,
  useAction,
  useLoads,
  useSubView,
  useUnsavedChanges,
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
  const [siteId, setSiteId] = useState<number | null>(null);
  const [seedText, setSeedText] = useState('');
  const [language, setLanguage] = useState<string | null>(null);
  const [country, setCountry] = useState<string | null>(null);
  const [depth, setDepth] = useState(2);
  const [maxKeywords, setMaxKeywords] = useState(150);
  const [maxSerp, setMaxSerp] = useState(75);
  const site = chosenSite(sites, siteId);
  const usedSite = site?.id ?? null;
  const [caps, , capsLoad] = useScopedData(
    (id: number | null) => api.krCapabilities({ siteId: id }),
    { serper: false, llm: false },
    usedSite,
  );
  const sitesState = useLoads(sitesLoad);
  const capsState = useLoads(capsLoad);
  const seeds = parseSeeds(seedText);
  const lang =
    language ?? (typeof site?.language === 'string' && site.language ? site.language : 'nl');
  const siteCountry = site?.country;
  const ctry = country ?? (typeof siteCountry === 'string' && siteCountry ? siteCountry : 'nl');
  const both = caps.serper && caps.llm;
  // An emptied number field holds 0, which the core refuses with its own message.
  const num = (text: string) => Number(text) || 0;

  // While Start is on its way what it sent is no unsaved work; a failure makes it unsaved
  // again. A start the user left (Back, another screen) opens nothing when it answers.
  const fields = useRef<HTMLElement>(null);
  const [unsent, setUnsent] = useState(false);
  useUnsavedChanges(unsent, fields);
  const start = useAction(
    (siteToUse: Site) =>
      api
        .krCreateSession({
          siteId: siteToUse.id,
          seeds,
          language: lang,
          country: ctry,
          maxDepth: depth,
          maxKeywords,
          maxSerpAnalysis: maxSerp,
        })
        .then((id) => ({ id })),
    {
      scope: NO_CHOICE,
      what: told('The keyword research for {seeds} was not started', { seeds: seeds.join(', ') }),
      stale: null,
    },
  );
  const onStart = (siteToUse: Site) => {
    settleFields(fields.current);
    setUnsent(false);
    void start.run(siteToUse).then((answer) => {
      if (answer === undefined) {
        setUnsent(true);
        return;
      }
      // Start goes with this view: the keyboard goes on from the session's page.
      focusMain();
      onStarted(typeof answer.id === 'number' ? answer.id : null);
    });
  };

  return (
    <Page
      title={t('New keyword research')}
      actions={
        <button
          type="button"
          className="button"
          onClick={() => leaveUnsaved(t(DISCARD_QUESTION), onBack)}
        >
          {t('← Back')}
        </button>
      }
    >
      <Loaded load={sitesState}>
        <section className="card" ref={fields}>
          <Field label={t('Site')}>
            <select
              aria-label={t('Site')}
              value={site ? String(site.id) : ''}
              onChange={(e) => {
                setSiteId(Number(e.target.value));
                setLanguage(null);
                setCountry(null);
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
              value={seedText}
              placeholder={[t('crm software'), t('customer service tools')].join('\n')}
              onChange={(e) => setSeedText(e.target.value)}
            />
          </Field>
          <div className="grid-2">
            <Field label={t('Language')}>
              <select
                aria-label={t('Language')}
                value={lang}
                onChange={(e) => setLanguage(e.target.value)}
              >
                {languageChoices(lang).map((code) => (
                  <option key={code} value={code}>
                    {code}
                  </option>
                ))}
              </select>
            </Field>
            <Field label={t('Country (Google gl)')}>
              <input value={ctry} maxLength={5} onChange={(e) => setCountry(e.target.value)} />
            </Field>
          </div>
          <div className="grid-2">
            <Field label={t('Autosuggest depth (1-3)')}>
              <input
                type="number"
                min={1}
                max={3}
                value={String(depth)}
                onChange={(e) => setDepth(num(e.target.value))}
              />
            </Field>
            <Field label={t('Max keywords (10-300)')}>
              <input
                type="number"
                min={10}
                max={300}
                value={String(maxKeywords)}
                onChange={(e) => setMaxKeywords(num(e.target.value))}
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
                value={String(maxSerp)}
                onChange={(e) => setMaxSerp(num(e.target.value))}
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
            onClick={() => {
              if (site) onStart(site);
            }}
          >
            {start.busy ? t('Starting…') : t('Start research')}
          </ActionButton>
          <ActionNotice action={start} />
        </section>
      </Loaded>
    </Page>
  );
}
