import { useState, type ChangeEvent } from 'react';
import {
  api,
  errorText,
  type AnalyticsStatus,
  type AnalyticsTestResult,
  type Id,
  type RoiConfig,
} from '../../bridge';
import { FilePicker } from '../../components';
import {
  ActionButton,
  ActionNotice,
  Field,
  StatusBadge,
  SaveButton,
  actedOn,
  askConfirm,
  useAction,
  useFormIn,
  told,
  toldText,
  words,
  type Words,
} from '../../frame';
import { useLang } from '../../i18n';

const KEY_EXAMPLE =
  '{"type":"service_account","client_email":"name@project.iam.gserviceaccount.com","private_key":"-----BEGIN PRIVATE KEY-----\\n…"}';

const BADGE: Record<string, string> = { ok: 'done', running: 'writing' };

// The ROI form holds what the user types; an emptied number field counts as 0.
interface RoiForm {
  conversion: string;
  article: string;
  pillar: string;
  currency: string;
}

const formOf = (roi: RoiConfig): RoiForm => ({
  conversion: String(roi.conversion_value),
  article: String(roi.cost_per_article),
  pillar: String(roi.cost_per_pillar),
  currency: roi.currency,
});

const ROI = 'roi settings';

// The ROI fields in their order: the three amounts are number fields to the cent, the currency
// is text.
const ROI_FIELDS: { key: keyof RoiForm; label: Words; money: boolean }[] = [
  { key: 'conversion', label: words('Conversion value'), money: true },
  { key: 'article', label: words('Cost / article'), money: true },
  { key: 'pillar', label: words('Cost / pillar'), money: true },
  { key: 'currency', label: words('Currency'), money: false },
];

const numberOf = (text: string) => Number(text) || 0;

// "Last sync" in the default numeric form of the Dutch locale.
function syncedAt(value: string): string {
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? value : date.toLocaleString('nl-NL');
}

export function AnalyticsSitePanel({
  siteId,
  siteName,
  status,
  statusIsSite,
  statusAnswered,
  onNotice,
  onDone,
}: {
  siteId: Id;
  siteName: string;
  status: AnalyticsStatus | null;
  // The status is this site's (not the last site's, kept while this one's loads).
  statusIsSite: boolean;
  // How many loads of the status have answered, with data or a failure.
  statusAnswered: number;
  onNotice: (text: string) => void;
  onDone: () => void;
}) {
  const { t, tc } = useLang();
  const [key, setKey] = useState('');
  const [propertyId, setPropertyId] = useState('');
  const [scUrl, setScUrl] = useState('');
  const [test, setTest] = useState<AnalyticsTestResult | null>(null);
  // The ROI settings come with the status. Their own element: saving them settles their
  // fields only, and a key being typed stays unsaved.
  const roi = useFormIn(status && statusIsSite ? formOf(status.roi_config) : undefined, [siteId], {
    name: ROI,
  });
  const { form: shownRoi, scope: roiFields } = roi;

  // Another site starts with nothing typed: a key or property id typed for one site is never
  // offered for the next (the site picker asks before it is dropped).
  const [seenSite, setSeenSite] = useState(siteId);
  if (siteId !== seenSite) {
    setSeenSite(siteId);
    setKey('');
    setPropertyId('');
    setScUrl('');
    setTest(null);
  }

  // Each action's failure shows beside its button, while its site is shown, and its success
  // at the top of the screen; the status is asked again after each. An action for a site the
  // user has left tells its failure above the screen, and its success nothing.
  const onSite = { scope: siteId, stale: onDone };
  const done =
    <R,>(success: string, after?: (r: R) => void) =>
    (result: R | undefined) => {
      if (result === undefined) return;
      onNotice(`✓ ${success}`);
      after?.(result);
    };
  const ended = <R,>(p: Promise<R | undefined>, then: (r: R | undefined) => void) => {
    onNotice('');
    void p.then(then).finally(onDone);
  };
  const testing = useAction((asked: Id) => api.analyticsTest({ siteId: asked }), {
    ...onSite,
    what: null,
  });
  const syncing = useAction((asked: Id) => api.analyticsSync({ siteId: asked }).then(() => true), {
    ...onSite,
    what: told('The analytics sync for {site} did not start', siteId, { site: siteName }),
    // The sync started shows in the status asked again after it.
    shownIn: statusAnswered,
  });
  const disconnecting = useAction(
    (asked: Id) => api.analyticsDisconnect({ siteId: asked }).then(() => true),
    {
      ...onSite,
      what: told('Google Analytics for {site} was not disconnected', siteId, { site: siteName }),
    },
  );
  const connecting = useAction(
    (asked: Id, credentials: string, propertyId: string, scUrl: string) =>
      api
        .analyticsConnect({
          siteId: asked,
          credentials,
          propertyId,
          searchConsoleUrl: scUrl === '' ? null : scUrl,
        })
        .then(() => true),
    {
      ...onSite,
      what: told('Google Analytics for {site} was not connected', siteId, { site: siteName }),
    },
  );
  // A press while a save runs is sent after it, with what the fields show at that press.
  const savingRoi = useAction(
    roi.saving((sent) =>
      api
        .analyticsSetRoiConfig({
          siteId,
          conversionValue: numberOf(sent.conversion),
          costPerArticle: numberOf(sent.article),
          costPerPillar: numberOf(sent.pillar),
          currency: sent.currency,
        })
        .then(() => true),
    ),
    {
      ...onSite,
      whileBusy: 'queue',
      what: told('The ROI settings for {site} were not saved', siteId, { site: siteName }),
    },
  );
  const saveRoi = () => ended(savingRoi.run(), done(t('ROI settings saved')));
  const setRoi = (key: keyof RoiForm) => (e: ChangeEvent<HTMLInputElement>) =>
    roi.set(key, e.target.value);
  // One action at a time, as before.
  const busy = [testing, syncing, disconnecting, connecting, savingRoi].some((a) => a.busy);

  if (!status) return null;

  const disconnect = async () => {
    if (
      !(await askConfirm(t('Disconnect Google Analytics for this site? Stored metrics are kept.')))
    )
      return;
    ended(disconnecting.run(siteId), done(t('Disconnected')));
  };

  const chooseFile = async (file: File) => setKey(await file.text());

  const running = status.sync_status === 'running';
  const sync = status.last_sync;

  return (
    <section className="card analytics-panel">
      {status.connected ? (
        <>
          <div className="row">
            <strong>{t('Google Analytics 4 connected')}</strong>
            {status.sync_status && <StatusBadge status={BADGE[status.sync_status] ?? 'failed'} />}
          </div>
          <p className="small">
            {t('Service account:')} <span className="mono">{status.service_account_email}</span>{' '}
            {t('· Property')} <span className="mono">{status.property_id}</span>{' '}
            {status.search_console_url ? (
              <>
                {t('· Search Console')} <span className="mono">{status.search_console_url}</span>
              </>
            ) : (
              t('· Search Console: auto from domain')
            )}
          </p>
          <p className="small muted">
            {t('Last sync:')} {status.last_synced_at ? syncedAt(status.last_synced_at) : t('never')}
            {sync &&
              ` · ${t('{ga4} GA4 rows, {sc} SC rows ({status}), {matched} matched to articles', {
                ga4: sync.ga4_rows,
                sc: sync.sc_rows,
                status: tc(sync.sc_status),
                matched: sync.matched,
              })}`}
          </p>
          {status.last_error && <p className="small bad">{errorText(status.last_error)}</p>}
          <div className="button-row">
            <ActionButton
              action={testing}
              disabled={busy && !testing.busy}
              onClick={() => ended(testing.run(siteId), done(t('Test finished'), setTest))}
            >
              {testing.busy ? t('Testing…') : t('Test connection')}
            </ActionButton>
            <ActionButton
              action={syncing}
              disabled={(busy && !syncing.busy) || running}
              onClick={() => ended(syncing.run(siteId), done(t('Sync started (last 7 days)')))}
            >
              {running ? t('Syncing…') : t('Sync now')}
            </ActionButton>
            <ActionButton
              action={disconnecting}
              className="button danger"
              disabled={busy && !disconnecting.busy}
              onClick={() => void disconnect()}
            >
              {t('Disconnect')}
            </ActionButton>
          </div>
          <ActionNotice action={testing} shown={actedOn(testing, siteId)} />
          <ActionNotice action={syncing} shown={actedOn(syncing, siteId)} />
          <ActionNotice action={disconnecting} shown={actedOn(disconnecting, siteId)} />
          {test && (
            <div className="test-result">
              <div className="columns-2">
                <div className={test.ga4.ok ? 'test-box ok-box' : 'test-box fail-box'}>
                  <strong>{t('GA4:')}</strong> {test.ga4.ok ? 'OK' : test.ga4.error}
                </div>
                <div className={test.search_console.ok ? 'test-box ok-box' : 'test-box fail-box'}>
                  <strong>{t('Search Console:')}</strong>{' '}
                  {test.search_console.ok
                    ? `OK (${test.search_console.url ?? ''})`
                    : test.search_console.error}
                </div>
              </div>
              <div className="test-box">
                <strong>{t('Search Console properties this account can access:')}</strong>
                {test.properties.length > 0 ? (
                  <ul className="property-list">
                    {test.properties.map((p, i) => (
                      <li key={`${p.url}-${i}`}>
                        <span className="mono">{p.url}</span> ({p.permission})
                      </li>
                    ))}
                  </ul>
                ) : (
                  <span>
                    {' '}
                    {t('none')}
                    {test.properties_error && ` (${test.properties_error})`}
                  </span>
                )}
              </div>
            </div>
          )}
        </>
      ) : (
        <>
          <h2>{t('Connect Google Analytics 4')}</h2>
          <p className="small muted">
            {t(
              'Create a service account in Google Cloud, add its email as a viewer in GA4 (and as a user in Search Console), then paste or upload its JSON key.',
            )}
          </p>
          <Field label={t('Service account JSON')}>
            <textarea
              className="mono"
              value={key}
              placeholder={KEY_EXAMPLE}
              autoComplete="off"
              spellCheck={false}
              onChange={(e) => setKey(e.target.value)}
            />
          </Field>
          <FilePicker
            accept=".json,application/json"
            label={t('Service account JSON')}
            onFiles={([file]) => void chooseFile(file)}
          />
          <Field label={t('GA4 property id')} hint={t('Numeric id from GA4 admin, e.g. 123456789')}>
            <input
              value={propertyId}
              autoComplete="off"
              onChange={(e) => setPropertyId(e.target.value)}
            />
          </Field>
          <Field
            label={t('Search Console URL (optional)')}
            hint={t(
              'sc-domain:example.com for a domain property, or https://www.example.com/ for a site address — blank = derive from the site domain',
            )}
          >
            <input value={scUrl} autoComplete="off" onChange={(e) => setScUrl(e.target.value)} />
          </Field>
          <ActionButton
            action={connecting}
            className="button primary"
            disabled={key.trim() === '' || propertyId.trim() === '' || (busy && !connecting.busy)}
            onClick={() =>
              ended(
                connecting.run(siteId, key, propertyId, scUrl),
                done(t('Connected'), () => setKey('')),
              )
            }
          >
            {connecting.busy ? t('Connecting…') : t('Connect')}
          </ActionButton>
          <ActionNotice action={connecting} shown={actedOn(connecting, siteId)} />
        </>
      )}
      <details className="roi-settings">
        <summary>{t('ROI settings')}</summary>
        <section ref={roiFields}>
          <div className="field-row bottom">
            {ROI_FIELDS.map(({ key, label, money }) => (
              <Field key={key} label={toldText(t, label)}>
                <input
                  type={money ? 'number' : undefined}
                  step={money ? '0.01' : undefined}
                  value={shownRoi?.[key] ?? ''}
                  onChange={setRoi(key)}
                />
              </Field>
            ))}
            <SaveButton
              action={savingRoi}
              className="button"
              disabled={busy && !savingRoi.busy}
              onClick={saveRoi}
            >
              {t('Save')}
            </SaveButton>
          </div>
          <ActionNotice action={savingRoi} />
        </section>
      </details>
    </section>
  );
}
