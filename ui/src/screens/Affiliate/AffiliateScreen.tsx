import { Fragment, useRef, useState } from 'react';
import {
  api,
  useLiveData,
  useScopedData,
  type AffiliateCategory,
  type AffiliateCredentials,
  type AffiliateNetwork,
  type AffiliateProduct,
  type AffiliateSearchResult,
  type AffiliateSiteState,
  type AffiliateValidation,
  type Category,
  type Site,
} from '../../bridge';
import {
  ActionButton,
  ActionNotice,
  Field,
  Loaded,
  Notice,
  Page,
  SaveButton,
  Select,
  sameForm,
  useAction,
  useDraft,
  useFormIn,
  useLeaveUnsaved,
  useLoads,
  useFocusBack,
  useStored,
  STORES_NOTHING,
  told,
} from '../../frame';
import { useLang } from '../../i18n';
import { Browse } from './Browse';
import { GroupStep, ReviewStep, type Draft } from './Review';
import {
  PAGE_SIZE,
  buildProposals,
  canConfirm,
  createPayload,
  keywordLanguage,
  linkCount,
  perArticle as atLeastTwo,
  productKey,
  type Grouping,
  type Proposal,
} from './proposals';

const CREDENTIALS = 'affiliate credentials';

// The import's own work until its briefs are made.
interface Work {
  selection: AffiliateProduct[];
  proposals: Draft[];
}
const NO_WORK: Work = { selection: [], proposals: [] };

export function AffiliateScreen() {
  const { t } = useLang();
  const [step, setStep] = useState(0);
  const [siteId, setSiteId] = useState(0);
  const [network, setNetwork] = useState('');
  const [notice, setNotice] = useState('');
  const [category, setCategory] = useState<AffiliateCategory | null>(null);
  const [searchText, setSearchText] = useState('');
  const [result, setResult] = useState<AffiliateSearchResult | null>(null);
  const [page, setPage] = useState(1);
  const [grouping, setGrouping] = useState<Grouping>('group');
  const [perArticle, setPerArticle] = useState('5');
  // The products chosen and the proposals made of them, kept for the site they are chosen on.
  const work = useDraft<Work>(NO_WORK, { name: 'affiliate import', choice: siteId });
  const { selection, proposals } = work.form;
  const setSelection = (next: (list: AffiliateProduct[]) => AffiliateProduct[]) =>
    work.update((w) => ({ ...w, selection: next(w.selection) }));
  const setProposals = (next: (list: Draft[]) => Draft[]) =>
    work.update((w) => ({ ...w, proposals: next(w.proposals) }));
  const nextUid = useRef(1);

  // A single active site is chosen as soon as the list arrives.
  const chosenRef = useRef(0);
  const [sites, , sitesLoad] = useLiveData<Site[]>(
    () =>
      api.listSites().then((list) => {
        const live = list.filter((s) => !!s.is_active);
        if (chosenRef.current === 0 && live.length === 1) chooseSite(live[0].id);
        return list;
      }),
    [],
  );
  const [networks, , networksLoad] = useLiveData<AffiliateNetwork[]>(api.affiliateProviders, []);
  const [blogCategories, , blogCategoriesLoad] = useScopedData<Category[], number>(
    (id) => api.listCategories({ siteId: id === 0 ? null : id }),
    [],
    siteId,
  );
  const load = useLoads(sitesLoad, networksLoad);

  // The chosen site's stored state. Its answer picks the network (the default, else the first
  // with credentials, else bolcom), whose credentials the form shows; after a credential
  // action the network stays. The action's success is told once its outcome shows.
  const keep = useRef<{
    siteId: number;
    network: string;
    done: string;
    // Read again after an action the user left: the network shown stays.
    stale?: boolean;
  } | null>(null);
  const siteState = useStored<{ siteId: number; state: AffiliateSiteState } | null>(
    () =>
      siteId === 0
        ? Promise.resolve(null)
        : api.affiliateSiteState({ siteId }).then((state) => ({ siteId, state })),
    [siteId],
    (answer) => {
      if (answer === null) return;
      const s = answer.state;
      const kept = keep.current?.siteId === answer.siteId ? keep.current : null;
      keep.current = null;
      if (kept?.stale) return;
      setNetwork(kept?.network ?? (s.masterfeed_provider || s.providers[0] || 'bolcom'));
      if (kept) setNotice(`✓ ${kept.done}`);
    },
  );
  const state = siteState.data?.siteId === siteId ? siteState.data.state : null;
  const reloadState = (done: string) => {
    keep.current = { siteId, network, done };
    siteState.retry();
  };
  const staleState = () => {
    keep.current = { siteId, network, done: '', stale: true };
    siteState.retry();
  };
  // The chosen site's stored state and its blog categories, as one load.
  const siteLoad = useLoads(siteState, blogCategoriesLoad);
  // The network's categories, asked when the user goes on to browse.
  const browsing = step >= 1;
  const categories = useStored<AffiliateCategory[]>(
    () =>
      browsing
        ? api.affiliateCategories({ siteId, provider: network })
        : Promise.resolve<AffiliateCategory[]>([]),
    [siteId, network, browsing],
  );

  const active = sites.filter((s) => !!s.is_active);
  const site = active.find((s) => s.id === siteId) ?? null;
  const net = networks.find((n) => n.id === network) ?? null;
  // The import's work until its briefs are made: credentials differing from the stored ones
  // (a select shows its first option while none is stored), chosen products, proposals.
  const shownCreds = (creds: AffiliateCredentials | undefined) => {
    const out: AffiliateCredentials = { ...creds };
    for (const f of net?.fields ?? [])
      if (f.type === 'select' && !out[f.key]) out[f.key] = Object.keys(f.options ?? {})[0] ?? '';
    return out;
  };
  // The chosen network's credentials on this site, as the site's state holds them; their
  // fields are settled by a save of them only.
  const creds = useFormIn<AffiliateCredentials>(
    state !== null && net !== null ? { ...state.credentials[network] } : undefined,
    [siteId, network],
    { name: CREDENTIALS, same: (a, b) => sameForm(shownCreds(a), shownCreds(b)) },
  );
  const form = creds.form ?? {};
  const leave = useLeaveUnsaved();
  const stored = (id: string) => !!state?.providers.includes(id);
  const isDefault = (id: string) => state?.masterfeed_provider === id;
  const siteCategories = blogCategories.filter((c) => c.site_id === siteId);

  // Every action clears the notice when it starts; its failure shows where it was pressed.
  const fresh =
    <A extends unknown[], R>(send: (...args: A) => Promise<R>) =>
    (...args: A) => {
      setNotice('');
      return send(...args);
    };

  // Another site or network drops the form, products and proposals: asked first.
  function chooseSite(id: number) {
    if (chosenRef.current !== 0) {
      leave(() => {
        chosenRef.current = 0;
        chooseSite(id);
      });
      return;
    }
    chosenRef.current = id;
    setSiteId(id);
  }

  const chooseNetwork = (id: string) =>
    leave(() => {
      setNetwork(id);
      setCategory(null);
      setResult(null);
      setSelection(() => []);
    });

  // The credential actions, the search and the briefs serve one site and network: an answer
  // that comes after either changed is dropped, and what follows it runs only for its own.
  const scope = `${siteId}/${network}`;
  const named = { network: net?.label ?? network, site: site?.name ?? '' };
  const pair = `${siteId}:${network}`;
  const chosen = { scope, stale: staleState };
  const after =
    <R,>(then: (answer: R) => void) =>
    (answer: R | undefined) => {
      if (answer !== undefined) then(answer);
    };

  // "Save" sends the form, "Remove" an empty one. The form is disabled while the stored state
  // loads again: Save takes the focus back after. A press while a save runs is sent after it,
  // with what the fields show at that press.
  const focusBack = useFocusBack();
  const save = useAction(
    fresh(
      creds.saving((sent) =>
        api.affiliateSaveCredentials({ siteId, provider: network, creds: sent }).then(() => true),
      ),
    ),
    {
      ...chosen,
      whileBusy: 'queue',
      what: told('The {network} credentials for {site} were not saved', pair, named),
    },
  );
  const remove = useAction(
    fresh(() =>
      api.affiliateSaveCredentials({ siteId, provider: network, creds: {} }).then(() => true),
    ),
    { ...chosen, what: told('The {network} credentials for {site} were not removed', pair, named) },
  );

  const validate = useAction(
    fresh(() => api.affiliateValidate({ siteId, provider: network })),
    { ...chosen, ...STORES_NOTHING },
  );
  const showValidation = after((r: AffiliateValidation) =>
    setNotice(
      r.valid ? `✓ ${t('Credentials are valid')}` : `✗ ${r.message ?? t('Invalid credentials')}`,
    ),
  );

  const makeDefault = useAction(
    fresh(() => api.affiliateSetMasterfeed({ siteId, provider: network }).then(() => true)),
    { ...chosen, what: told('{network} was not made the default network of {site}', pair, named) },
  );

  const search = useAction(
    fresh(async (toPage: number, within: AffiliateCategory | null, text: string) => {
      const query = text.trim() || within?.name || '';
      if (query === '') throw new Error('Enter a search term or pick a category.');
      const found = await api.affiliateSearch({
        siteId,
        provider: network,
        query,
        categoryId: within?.id ?? null,
        page: toPage,
        pageSize: PAGE_SIZE,
      });
      return { toPage, found };
    }),
    { ...chosen, ...STORES_NOTHING },
  );
  const runSearch = (toPage: number, within: AffiliateCategory | null, text: string) =>
    void search.run(toPage, within, text).then(
      after(({ toPage: shown, found }) => {
        setPage(shown);
        setResult(found);
      }),
    );

  const chooseCategory = (c: AffiliateCategory | null) => {
    setCategory(c);
    setSearchText('');
    if (c) runSearch(1, c, '');
  };

  const toggle = (p: AffiliateProduct) => {
    const key = productKey(p);
    setSelection((list) =>
      list.some((x) => productKey(x) === key)
        ? list.filter((x) => productKey(x) !== key)
        : [...list, p],
    );
  };

  const changeProposal = (uid: number, change: Partial<Proposal>) =>
    setProposals((list) =>
      list
        .map((p) => (p.uid === uid ? { ...p, ...change } : p))
        .filter((p) => p.products.length > 0),
    );

  // Once the briefs are made, the products and proposals sent go.
  const create = useAction(
    fresh(
      work.sending((sent) =>
        api.affiliateCreateBriefs({
          siteId,
          provider: network,
          briefs: createPayload(sent.proposals),
        }),
      ),
    ),
    { ...chosen, stale: null, what: told('The briefs for {site} were not created', pair, named) },
  );
  const created = after((r: { created: number }) => {
    setNotice(`✓ ${t('{n} brief(s) added to the content queue and scheduled.', { n: r.created })}`);
    setResult(null);
    setStep(0);
  });
  const busy =
    [save, remove, validate, makeDefault, search, create].some((a) => a.busy) ||
    (browsing && categories.status === 'loading');
  // The other actions' controls wait while one runs; its own shows that it is busy.
  const waits = (a: { busy: boolean }) => busy && !a.busy;

  // What the proposals were made of: Back and Next again over the same choice keeps them as
  // edited; another choice makes them anew, after asking while there are some to drop.
  const choice = JSON.stringify([selection.map(productKey), grouping, perArticle, category?.id]);
  const madeFrom = useRef('');
  const propose = () => {
    const lang = keywordLanguage(state?.language, site?.language);
    const made = buildProposals(selection, grouping, atLeastTwo(perArticle), {
      categoryName: category?.name ?? null,
      lang,
      year: new Date().getFullYear(),
    });
    madeFrom.current = choice;
    setProposals(() => made.map((p) => ({ ...p, uid: nextUid.current++ })));
    setStep(3);
  };

  const next = () => {
    if (step === 2 && proposals.length > 0 && madeFrom.current === choice) {
      setStep(3);
    } else if (step === 2) {
      if (proposals.length > 0) leave(propose);
      else propose();
    } else {
      setStep(step + 1);
    }
  };

  const canNext = [
    site !== null && stored(network),
    selection.length > 0,
    true,
    canConfirm(proposals),
  ][step];

  const steps = [
    t('Site & network'),
    t('Browse products'),
    t('Group products'),
    t('Review briefs'),
    t('Confirm'),
  ];
  const totalProducts = proposals.reduce((n, p) => n + p.products.length, 0);

  return (
    <Page
      title={t('Affiliate import')}
      actions={
        <>
          {step > 0 && (
            <button type="button" className="button" onClick={() => setStep(step - 1)}>
              {t('Back')}
            </button>
          )}
          {step < 4 && (
            <button
              type="button"
              className="button primary"
              disabled={busy || !canNext}
              onClick={next}
            >
              {t('Next')}
            </button>
          )}
          {step === 4 && (
            <ActionButton
              action={create}
              className="button primary"
              disabled={waits(create) || proposals.length === 0}
              onClick={() => void create.run().then(created)}
            >
              {create.busy ? t('Creating…') : t('Create {n} brief(s)', { n: proposals.length })}
            </ActionButton>
          )}
        </>
      }
    >
      <Notice text={notice} />
      <Loaded load={load}>
        <ol className="steps" aria-label={t('Affiliate import')}>
          {steps.map((name, i) => (
            <Fragment key={name}>
              {i > 0 && <li aria-hidden="true">—</li>}
              <li
                className={i === step ? 'step current' : i < step ? 'step done' : 'step'}
                aria-current={i === step ? 'step' : undefined}
              >
                {i + 1}. {name}
              </li>
            </Fragment>
          ))}
        </ol>

        {step === 0 && (
          <>
            <section className="card">
              <div className="grid-2">
                <Field label={t('Site')}>
                  <select
                    data-view
                    value={String(siteId)}
                    onChange={(e) => chooseSite(Number(e.target.value))}
                  >
                    <option value="0" disabled>
                      {t('Select a site…')}
                    </option>
                    {active.map((s) => (
                      <option key={s.id} value={String(s.id)}>
                        {s.name}
                      </option>
                    ))}
                  </select>
                </Field>
                <Field
                  label={t('Affiliate network')}
                  hint={
                    stored(network)
                      ? t('Credentials saved')
                      : t('Enter credentials below to enable this network')
                  }
                >
                  <select
                    data-view
                    value={network}
                    disabled={site === null}
                    onChange={(e) => chooseNetwork(e.target.value)}
                  >
                    {network === '' && <option value="" />}
                    {networks.map((n) => (
                      <option key={n.id} value={n.id}>
                        {n.label}
                        {stored(n.id) ? ' ✓' : ''}
                        {isDefault(n.id) ? ` ${t('(default)')}` : ''}
                      </option>
                    ))}
                  </select>
                </Field>
              </div>
            </section>
            {site !== null && (
              <Loaded load={siteLoad} drawn={state !== null && net !== null}>
                {net !== null && (
                  <section className="card" ref={creds.scope}>
                    <h2>{t('{name} credentials', { name: net.label })}</h2>
                    <p className="muted small">
                      {t('No account yet?')} <span className="selectable">{net.signup_url}</span>
                    </p>
                    <div className="grid-2">
                      {net.fields.map((f) => (
                        <Field
                          key={`${net.id}-${f.key}`}
                          label={`${f.label}${net.required.includes(f.key) ? ' *' : ''}`}
                        >
                          {f.type === 'select' ? (
                            <Select
                              value={form[f.key] ?? Object.keys(f.options ?? {})[0] ?? ''}
                              autoComplete="off"
                              options={Object.entries(f.options ?? {}).map(([value, label]) => ({
                                value,
                                label,
                              }))}
                              onChange={(value) =>
                                creds.set(f.key, value, Object.keys(f.options ?? {})[0])
                              }
                            />
                          ) : (
                            <input
                              type={f.type === 'password' ? 'password' : 'text'}
                              autoComplete="off"
                              value={form[f.key] ?? ''}
                              onChange={(e) => creds.set(f.key, e.target.value)}
                            />
                          )}
                        </Field>
                      ))}
                    </div>
                    <div className="button-row">
                      <SaveButton
                        action={save}
                        disabled={waits(save)}
                        onClick={(e) => {
                          const button = e.currentTarget;
                          void save.run().then(
                            after(() => {
                              reloadState(t('Credentials saved'));
                              focusBack(button);
                            }),
                          );
                        }}
                      >
                        {t('Save')}
                      </SaveButton>
                      {stored(network) && (
                        <ActionButton
                          action={validate}
                          disabled={waits(validate)}
                          onClick={() => void validate.run().then(showValidation)}
                        >
                          {validate.busy ? t('Checking…') : t('Validate')}
                        </ActionButton>
                      )}
                      {stored(network) && !isDefault(network) && (
                        <ActionButton
                          action={makeDefault}
                          disabled={waits(makeDefault)}
                          onClick={() =>
                            void makeDefault
                              .run()
                              .then(after(() => reloadState(t('Default network set'))))
                          }
                        >
                          {t('Make default network')}
                        </ActionButton>
                      )}
                      {stored(network) && (
                        <ActionButton
                          action={remove}
                          disabled={waits(remove)}
                          onClick={() =>
                            void remove
                              .run()
                              .then(after(() => reloadState(t('Credentials removed'))))
                          }
                        >
                          {t('Remove')}
                        </ActionButton>
                      )}
                    </div>
                    {[save, validate, makeDefault, remove].map((a, i) => (
                      <ActionNotice key={i} action={a} />
                    ))}
                    <p className="muted small">
                      {t('Credentials are stored on this computer, in the site settings.')}
                    </p>
                  </section>
                )}
              </Loaded>
            )}
          </>
        )}

        {step === 1 && (
          <Browse
            categories={categories.data ?? []}
            categoriesLoad={categories}
            category={category}
            onCategory={chooseCategory}
            searchText={searchText}
            onSearchText={setSearchText}
            onSearch={(p) => runSearch(p, category, searchText)}
            search={search}
            busy={busy}
            result={result}
            page={page}
            selection={selection}
            onToggle={toggle}
            onClear={() => setSelection(() => [])}
          />
        )}

        {step === 2 && (
          <GroupStep
            selected={selection.length}
            grouping={grouping}
            onGrouping={setGrouping}
            perArticle={perArticle}
            onPerArticle={setPerArticle}
          />
        )}

        {step === 3 && (
          <ReviewStep
            proposals={proposals}
            onChange={changeProposal}
            onRemove={(uid) => setProposals((list) => list.filter((p) => p.uid !== uid))}
            categories={siteCategories}
            networks={networks}
            canFindLinks={(state?.providers.length ?? 0) > 1}
            siteId={siteId}
            network={network}
          />
        )}

        {step === 4 && (
          <section className="card">
            <ActionNotice action={create} />
            <h2>{t('Ready to create')}</h2>
            <p>
              <strong>{proposals.length}</strong> {t('product brief(s) for')}{' '}
              <strong>{site?.name}</strong> {t('from')} <strong>{net?.label ?? network}</strong>,{' '}
              {totalProducts} {t('product(s) in total.')}
            </p>
            <p>{t('{n} alternative buy link(s) attached.', { n: linkCount(proposals) })}</p>
            <p className="muted">
              {t(
                'Briefs enter the content queue as pending (commercial intent), their keywords are registered and publish dates are planned automatically.',
              )}
            </p>
            <ul>
              {proposals.map((p) => (
                <li key={p.uid}>
                  {p.title} — {p.focus_keyword}
                </li>
              ))}
            </ul>
          </section>
        )}
      </Loaded>
    </Page>
  );
}
