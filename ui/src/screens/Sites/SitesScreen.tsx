import { useState } from 'react';
import { api, useLiveData, type ContentLanguage, type Site } from '../../bridge';
import {
  ActionButton,
  ActionNotice,
  EmptyState,
  Loaded,
  Notice,
  Page,
  actedOn,
  askConfirm,
  useAction,
  useLoads,
  type ScreenProps,
  told,
  NO_CHOICE,
} from '../../frame';
import { useLang } from '../../i18n';
import { SiteEditor } from './SiteEditor';
import { newSiteDefaults, type EditedSite } from './site';

export function SitesScreen({ go }: ScreenProps) {
  const { t, tn } = useLang();
  const [sites, reload, sitesLoad] = useLiveData<Site[]>(api.listSites, []);
  const [languages, , languagesLoad] = useLiveData<ContentLanguage[]>(api.contentLanguages, []);
  const load = useLoads(sitesLoad, languagesLoad);
  const [editing, setEditing] = useState<EditedSite | null>(null);
  const [notice, setNotice] = useState('');

  // Both buttons of a card share one action: its failure shows on the card acted on.
  const nameOf = (id: Site['id']) => sites.find((s) => s.id === id)?.name ?? `#${id}`;
  const optimiseLeft = {
    scope: NO_CHOICE,
    what: (id: Site['id']) =>
      told('The keywords of {site} were not optimised', id, { site: nameOf(id) }),
    stale: reload,
    // The optimisation goes on in the background: a card stays busy until the sites are read
    // anew, so a double press starts it once.
    shownIn: sitesLoad.answered,
  };
  const optimise = useAction(
    (siteId: Site['id'], secondaryOnly: boolean) =>
      api.optimizeKeywords({ siteId, topicId: null, secondaryOnly }).then((n) => {
        setNotice('✓ ' + t('Optimising keywords of {n} pending briefs in the background…', { n }));
        reload();
      }),
    optimiseLeft,
  );

  const removalLeft = {
    scope: NO_CHOICE,
    what: (id: Site['id']) => told('The site {site} was not removed', id, { site: nameOf(id) }),
    stale: reload,
  };
  const removal = useAction((id: Site['id']) => api.deleteSite({ id }).then(reload), removalLeft);
  const remove = async (site: Site) => {
    if (!(await askConfirm(t('Remove {name}?', { name: site.name })))) return;
    await removal.run(site.id);
  };

  return (
    <Page
      title={t('Sites')}
      actions={
        <button
          type="button"
          className="button primary"
          onClick={() => {
            setNotice('');
            setEditing({ ...newSiteDefaults });
          }}
        >
          {t('+ Connect site')}
        </button>
      }
    >
      <Notice text={notice} />
      <Loaded load={load}>
        {sites.length === 0 ? (
          <EmptyState>{t('No sites connected yet.')}</EmptyState>
        ) : (
          <div className="card-grid">
            {sites.map((site) => {
              const perDay =
                site.min_posts_per_day === undefined || site.min_posts_per_day === null
                  ? ''
                  : t('{min}-{max}/day', {
                      min: String(site.min_posts_per_day),
                      max: String(site.max_posts_per_day ?? ''),
                    });
              return (
                <section key={site.id} className="card site-card">
                  <div className="row-spread">
                    <div>
                      <strong>{site.name}</strong>
                      <div className="muted small">{site.domain}</div>
                    </div>
                    {site.language && <span className="pill pill-grey upper">{site.language}</span>}
                  </div>
                  <p className="muted small">
                    {[
                      tn(site.article_count ?? 0, '{n} article', '{n} articles'),
                      t('{n} queued', { n: site.pending_count ?? 0 }),
                      perDay,
                    ].join(' · ')}
                  </p>
                  <div className="button-row">
                    <button type="button" className="button" onClick={() => setEditing(site)}>
                      {t('Edit')}
                    </button>
                    {(site.pending_count ?? 0) > 0 && (
                      <>
                        <ActionButton
                          action={optimise}
                          busy={
                            optimise.busy &&
                            actedOn(optimise, site.id) &&
                            optimise.args?.[1] === false
                          }
                          onClick={() => void optimise.run(site.id, false)}
                        >
                          {t('Optimise keywords')}
                        </ActionButton>
                        <ActionButton
                          action={optimise}
                          busy={
                            optimise.busy &&
                            actedOn(optimise, site.id) &&
                            optimise.args?.[1] === true
                          }
                          onClick={() => void optimise.run(site.id, true)}
                        >
                          {t('Fix secondary')}
                        </ActionButton>
                      </>
                    )}
                    <ActionButton
                      action={removal}
                      busy={removal.busy && actedOn(removal, site.id)}
                      className="button danger"
                      onClick={() => void remove(site)}
                    >
                      {t('Remove')}
                    </ActionButton>
                  </div>
                  <ActionNotice action={optimise} shown={actedOn(optimise, site.id)} />
                  <ActionNotice action={removal} shown={actedOn(removal, site.id)} />
                </section>
              );
            })}
          </div>
        )}
      </Loaded>
      {editing && (
        <SiteEditor
          key={editing.id ?? 'new'}
          initial={editing}
          languages={languages}
          // Leaving the screen closes the editor, after asking when it holds changes.
          go={go ? () => go('integrations') : undefined}
          onClose={() => setEditing(null)}
          onSaved={() => {
            setEditing(null);
            reload();
          }}
        />
      )}
    </Page>
  );
}
