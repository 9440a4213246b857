import { Fragment, useRef, useState } from 'react';
import {
  api,
  errorText,
  useLiveData,
  type AffiliateCategory,
  type AffiliateCredentials,
  type AffiliateNetwork,
  type AffiliateProduct,
  type AffiliateSearchResult,
  type AffiliateSiteState,
  type Category,
  type Site,
} from '../../bridge';
import {
  Field,
  Loaded,
  Notice,
  Page,
  sameForm,
  settleFields,
  useLeaveUnsaved,
  useLoads,
  usePatience,
  useUnsavedChanges,
  type LoadState,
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
  mergeLinks,
  perArticle as atLeastTwo,
  productKey,
  type Grouping,
  type Proposal,
} from './proposals';

type Busy = '' | 'save' | 'validate' | 'default' | 'clear' | 'categories' | 'search' | 'create';

export function AffiliateScreen() {
  const { t } = useLang();
  const [step, setStep] = useState(0);
  const [siteId, setSiteId] = useState(0);
  const [network, setNetwork] = useState('');
  const [state, setState] = useState<AffiliateSiteState | null>(null);
  // The chosen site's stored credentials: no form to save over them until they are in.
  const [stateLoad, setStateLoad] = useState<Pick<LoadState, 'status' | 'error'>>({
    status: 'loading',
    error: '',
  });
  const [form, setForm] = useState<AffiliateCredentials>({});
  const [busy, setBusy] = useState<Busy>('');
  const [notice, setNotice] = useState('');
  const [categories, setCategories] = useState<AffiliateCategory[]>([]);
  const [category, setCategory] = useState<AffiliateCategory | null>(null);
  const [searchText, setSearchText] = useState('');
  const [result, setResult] = useState<AffiliateSearchResult | null>(null);
  const [page, setPage] = useState(1);
  const [selection, setSelection] = useState<AffiliateProduct[]>([]);
  const [grouping, setGrouping] = useState<Grouping>('group');
  const [perArticle, setPerArticle] = useState('5');
  const [proposals, setProposals] = useState<Draft[]>([]);
  const [linkSearch, setLinkSearch] = useState<Record<number, boolean>>({});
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
  const [blogCategories, , blogCategoriesLoad] = useLiveData<Category[]>(
    () => api.listCategories({ siteId: siteId === 0 ? null : siteId }),
    [],
    [siteId],
  );
  const load = useLoads(sitesLoad, networksLoad);
  // The chosen site's stored state and its blog categories, as one load.
  const siteLoad = useLoads(
    usePatience({ ...stateLoad, retry: () => void loadState(siteId) }, stateLoad),
    blogCategoriesLoad,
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
  const credsEdited =
    state !== null && !sameForm(shownCreds(form), shownCreds(state.credentials[network]));
  useUnsavedChanges(credsEdited || selection.length > 0 || proposals.length > 0);
  const leave = useLeaveUnsaved();
  const stored = (id: string) => !!state?.providers.includes(id);
  const isDefault = (id: string) => state?.masterfeed_provider === id;
  const siteCategories = blogCategories.filter((c) => c.site_id === siteId);

  // Every action but the site-state loads: busy while it runs, its failure in the notice.
  const run = async (name: Busy, action: () => Promise<void>) => {
    setBusy(name);
    setNotice('');
    try {
      await action();
    } catch (e) {
      setNotice(`✗ ${errorText(e)}`);
    } finally {
      setBusy('');
    }
  };

  // Loads the site state and picks the network: the one kept, else the default, else the
  // first with credentials, else bolcom.
  const loadState = (id: number, keep?: string) => {
    setStateLoad({ status: 'loading', error: '' });
    return api.affiliateSiteState({ siteId: id }).then(
      (s) => {
        const chosen = keep ?? (s.masterfeed_provider || s.providers[0] || 'bolcom');
        setState(s);
        setNetwork(chosen);
        setForm({ ...s.credentials[chosen] });
        settleFields();
        setStateLoad({ status: 'ready', error: '' });
      },
      (e) =>
        setStateLoad({
          status: 'failed',
          error: t('The stored data could not be loaded: {error}', { error: t(errorText(e)) }),
        }),
    );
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
    if (id !== 0) void loadState(id);
  }

  const chooseNetwork = (id: string) =>
    leave(() => {
      setNetwork(id);
      setForm({ ...state?.credentials[id] });
      setCategories([]);
      setCategory(null);
      setResult(null);
      setSelection([]);
    });

  const save = (creds: AffiliateCredentials, busyName: Busy, done: string) =>
    run(busyName, async () => {
      await api.affiliateSaveCredentials({ siteId, provider: network, creds });
      await loadState(siteId, network);
      setNotice(`✓ ${done}`);
    });

  const validate = () =>
    run('validate', async () => {
      const r = await api.affiliateValidate({ siteId, provider: network });
      setNotice(
        r.valid ? `✓ ${t('Credentials are valid')}` : `✗ ${r.message ?? t('Invalid credentials')}`,
      );
    });

  const makeDefault = () =>
    run('default', async () => {
      await api.affiliateSetMasterfeed({ siteId, provider: network });
      // Only the default changed: the fields keep what is typed in them.
      setState((s) => s && { ...s, masterfeed_provider: network });
      setNotice(`✓ ${t('Default network set')}`);
    });

  const search = (toPage: number, within = category, text = searchText) =>
    run('search', async () => {
      const query = text.trim() || within?.name || '';
      if (query === '') throw t('Enter a search term or pick a category.');
      setPage(toPage);
      setResult(
        await api.affiliateSearch({
          siteId,
          provider: network,
          query,
          categoryId: within?.id ?? null,
          page: toPage,
          pageSize: PAGE_SIZE,
        }),
      );
    });

  const chooseCategory = (c: AffiliateCategory | null) => {
    setCategory(c);
    setSearchText('');
    if (c) void search(1, c, '');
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

  // Each product of the proposal in turn; a failing lookup is skipped.
  const findLinks = async (uid: number) => {
    const proposal = proposals.find((p) => p.uid === uid);
    if (!proposal) return;
    setLinkSearch((s) => ({ ...s, [uid]: true }));
    let links = proposal.affiliate_links;
    for (const p of proposal.products) {
      const key = productKey(p);
      try {
        const found = await api.affiliateFindLinks({
          siteId,
          ean: key,
          excludeProvider: network,
        });
        links = mergeLinks(links, key, found ?? {});
      } catch {
        // Another network not knowing the product is no error.
      }
    }
    setProposals((list) => list.map((p) => (p.uid === uid ? { ...p, affiliate_links: links } : p)));
    setLinkSearch((s) => ({ ...s, [uid]: false }));
  };

  const create = () =>
    run('create', async () => {
      const r = await api.affiliateCreateBriefs({
        siteId,
        provider: network,
        briefs: createPayload(proposals),
      });
      setNotice(
        `✓ ${t('{n} brief(s) added to the content queue and scheduled.', { n: r.created })}`,
      );
      setSelection([]);
      setProposals([]);
      setResult(null);
      setStep(0);
    });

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
    setProposals(made.map((p) => ({ ...p, uid: nextUid.current++ })));
    setLinkSearch({});
    setStep(3);
  };

  const next = () => {
    if (step === 0) {
      setCategories([]);
      setStep(1);
      void run('categories', async () => {
        setCategories(await api.affiliateCategories({ siteId, provider: network }));
      });
    } else if (step === 2 && proposals.length > 0 && madeFrom.current === choice) {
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
              disabled={busy !== '' || !canNext}
              onClick={next}
            >
              {t('Next')}
            </button>
          )}
          {step === 4 && (
            <button
              type="button"
              className="button primary"
              disabled={busy !== '' || proposals.length === 0}
              onClick={() => void create()}
            >
              {busy === 'create'
                ? t('Creating…')
                : t('Create {n} brief(s)', { n: proposals.length })}
            </button>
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
                  <section className="card">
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
                            <select
                              value={form[f.key] ?? Object.keys(f.options ?? {})[0] ?? ''}
                              autoComplete="off"
                              onChange={(e) => setForm({ ...form, [f.key]: e.target.value })}
                            >
                              {Object.entries(f.options ?? {}).map(([value, label]) => (
                                <option key={value} value={value}>
                                  {label}
                                </option>
                              ))}
                            </select>
                          ) : (
                            <input
                              type={f.type === 'password' ? 'password' : 'text'}
                              autoComplete="off"
                              value={form[f.key] ?? ''}
                              onChange={(e) => setForm({ ...form, [f.key]: e.target.value })}
                            />
                          )}
                        </Field>
                      ))}
                    </div>
                    <div className="button-row">
                      <button
                        type="button"
                        className="button primary"
                        disabled={busy !== ''}
                        onClick={() => void save(form, 'save', t('Credentials saved'))}
                      >
                        {t('Save')}
                      </button>
                      {stored(network) && (
                        <button
                          type="button"
                          className="button"
                          disabled={busy !== ''}
                          onClick={() => void validate()}
                        >
                          {busy === 'validate' ? t('Checking…') : t('Validate')}
                        </button>
                      )}
                      {stored(network) && !isDefault(network) && (
                        <button
                          type="button"
                          className="button"
                          disabled={busy !== ''}
                          onClick={() => void makeDefault()}
                        >
                          {t('Make default network')}
                        </button>
                      )}
                      {stored(network) && (
                        <button
                          type="button"
                          className="button"
                          disabled={busy !== ''}
                          onClick={() => void save({}, 'clear', t('Credentials removed'))}
                        >
                          {t('Remove')}
                        </button>
                      )}
                    </div>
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
            categories={categories}
            loading={busy === 'categories'}
            category={category}
            onCategory={chooseCategory}
            searchText={searchText}
            onSearchText={setSearchText}
            onSearch={(p) => void search(p)}
            searching={busy === 'search'}
            busy={busy !== ''}
            result={result}
            page={page}
            selection={selection}
            onToggle={toggle}
            onClear={() => setSelection([])}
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
            searching={linkSearch}
            onFindLinks={(uid) => void findLinks(uid)}
          />
        )}

        {step === 4 && (
          <section className="card">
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
