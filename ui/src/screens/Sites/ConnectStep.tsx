import { Check, Copy } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../bridge';
import {
  ActionButton,
  ActionNotice,
  Field,
  Select,
  useAction,
  STORES_NOTHING,
  told,
  NO_CHOICE,
} from '../../frame';
import { useLang } from '../../i18n';
import { ConnectAssistant } from './ConnectAssistant';
import type { Editor } from './editorState';
import { ProblemLine } from './ProblemLine';
import {
  PLACEHOLDER_DOMAIN,
  checkAddress,
  checkHeaderName,
  checkSecret,
  checkTemplate,
  newSecret,
  suggestedAddress,
} from './rules';
import { isKeptSecret, platformOf, setSetting, textSetting, withPlatform } from './site';
import {
  PLATFORMS,
  TEMPLATE_PLACEHOLDER,
  TEMPLATE_VARIABLES,
  platformGuides,
  type Platform,
} from './texts';

const EXAMPLE_API = 'https://api.example.com/v1/articles';
const EXAMPLE_SHOPIFY = 'https://quillory-app.example.com/api/article';

const methods = (...names: string[]) => names.map((m) => ({ value: m, label: m }));

export function ConnectStep({ editor }: { editor: Editor }) {
  const { t, lang } = useLang();
  const { site, update, test } = editor;
  const [copied, setCopied] = useState(false);
  const platform = platformOf(site);
  const guide = platformGuides[platform as Platform] ?? platformGuides.wordpress;
  const custom = platform === 'custom';
  const domain = String(site.domain ?? '');
  const address = String(site.webhook_url ?? '');
  const key = String(site.api_key ?? '');
  const keptKey = isKeptSecret(key, editor.opened.api_key);
  const suggested = suggestedAddress(platform, domain);
  const placeholder = suggestedAddress(platform, domain || PLACEHOLDER_DOMAIN) || EXAMPLE_SHOPIFY;
  const set = (path: string[], value?: unknown) => update((s) => setSetting(s, path, value));
  const customText = (k: string, fallback = '') => textSetting(site, ['custom', k], fallback);
  const authType = customText('auth_type', 'bearer');
  const format = customText('format', 'standard');

  const downloadLeft = {
    scope: NO_CHOICE,
    what: told('The plug-in was not saved', 'plug-in'),
    stale: null,
  };
  const download = useAction(
    (kind: string) =>
      api
        .integrationDownload({ kind })
        .then((path) => editor.setMessage(`✓ ${t('Saved to {path}', { path })}`)),
    downloadLeft,
  );

  const copy = () =>
    navigator.clipboard.writeText(key).then(
      () => {
        setCopied(true);
        setTimeout(() => setCopied(false), 1500);
      },
      () => {},
    );
  const help = useAction(
    () =>
      api
        .connectHelp({ platform, webhookUrl: address, error: test.error, domain, language: lang })
        .then((text) => editor.setHelp({ text: String(text ?? '') })),
    { ...STORES_NOTHING, scope: `${platform}/${domain}` },
  );

  const testColour = test.message.startsWith('✓')
    ? 'good'
    : test.message.startsWith('✗')
      ? 'bad'
      : 'muted';

  return (
    <div>
      <ConnectAssistant editor={editor} />
      <h3 className="step-heading">{t('Which platform is your website built on?')}</h3>
      <div className="choice-cards four">
        {PLATFORMS.map((p) => (
          <button
            key={p}
            type="button"
            className={p === platform ? 'choice-card chosen' : 'choice-card'}
            aria-pressed={p === platform}
            onClick={() => update((s) => withPlatform(s, p))}
          >
            <strong>{p === 'custom' ? t(platformGuides[p].title) : platformGuides[p].title}</strong>
            <span>{t(platformGuides[p].tagline)}</span>
          </button>
        ))}
      </div>
      <div className="card guide-box">
        <strong>
          {t('How to connect {platform}', {
            platform: custom ? t(guide.title) : guide.title,
          })}
        </strong>
        <ol>
          {guide.steps.map((s) => (
            <li key={s}>{t(s)}</li>
          ))}
        </ol>
        <div className="button-row">
          {!custom && (
            <ActionButton action={download} onClick={() => void download.run(platform)}>
              {t('Download the {platform} files', { platform: guide.title })}
            </ActionButton>
          )}
          {editor.go && (
            <button type="button" className="button" onClick={editor.go}>
              {t('Open the full guide')}
            </button>
          )}
        </div>
        <ActionNotice action={download} />
      </div>
      <div className="field-with-button">
        <Field
          label={t('Address articles are sent to')}
          hint={
            custom
              ? `${t('The full address of your own API endpoint, for example ')}${EXAMPLE_API}`
              : platform === 'shopify'
                ? t('The address of your Quillory Shopify app, ending in /api/article.')
                : t(
                    'Where the plugin listens. Press the button to fill in the standard address for your domain.',
                  )
          }
        >
          <input
            value={address}
            placeholder={placeholder}
            onChange={(e) => update((s) => ({ ...s, webhook_url: e.target.value }))}
            onBlur={() =>
              update((s) => ({ ...s, webhook_url: String(s.webhook_url ?? '').trim() }))
            }
          />
        </Field>
        {suggested !== '' && (
          <button
            type="button"
            className="button"
            onClick={() => update((s) => ({ ...s, webhook_url: suggested }))}
          >
            {t('Use the suggested address')}
          </button>
        )}
      </div>
      <ProblemLine
        problem={checkAddress(address, platform, domain)}
        apply={(value) => update((s) => ({ ...s, webhook_url: value }))}
      />
      <div className="field-with-button">
        <Field
          label={custom ? t('API key / token') : t('Secret')}
          hint={
            custom
              ? t('The key your API expects. It is sent the way you choose below.')
              : t(
                  'A long random password that only your website and this app know. Create one here, then paste exactly the same value on the website side.',
                )
          }
        >
          <input
            className="mono"
            value={key}
            onChange={(e) => update((s) => ({ ...s, api_key: e.target.value }))}
          />
        </Field>
        {!custom && (
          <button
            type="button"
            className="button"
            onClick={() => update((s) => ({ ...s, api_key: newSecret() }))}
          >
            {t('Create a secret')}
          </button>
        )}
        {/* A masked stored secret cannot be copied: the field holds only its last characters. */}
        <button
          type="button"
          className="button"
          aria-label={t('Copy')}
          disabled={key === '' || keptKey}
          onClick={() => void copy()}
        >
          {copied ? <Check size={16} aria-hidden /> : <Copy size={16} aria-hidden />}
        </button>
      </div>
      <ProblemLine
        problem={keptKey ? null : checkSecret(key)}
        apply={(value) => update((s) => ({ ...s, api_key: value }))}
      />
      {custom && (
        <div className="card">
          <h3 className="step-heading">{t('How your API receives articles')}</h3>
          <div className="columns-2">
            <Field
              label={t('The key is sent as')}
              hint={t(
                'Bearer = Authorization: Bearer <key>. Header = your own header name. Signature = HMAC of the body in X-Webhook-Signature.',
              )}
            >
              <Select
                value={authType}
                options={[
                  { value: 'bearer', label: t('Bearer token') },
                  { value: 'header', label: t('Custom header') },
                  { value: 'hmac', label: t('Signature (HMAC)') },
                  { value: 'none', label: t('Nothing (no key)') },
                ]}
                onChange={(value) => set(['custom', 'auth_type'], value)}
              />
            </Field>
            {authType === 'header' ? (
              <div>
                <Field label={t('Header name')} hint={t('For example X-API-Key')}>
                  <input
                    value={customText('header_name')}
                    placeholder="X-API-Key"
                    onChange={(e) => set(['custom', 'header_name'], e.target.value)}
                  />
                </Field>
                <ProblemLine problem={checkHeaderName(customText('header_name'))} />
              </div>
            ) : (
              <div />
            )}
            <Field label={t('Request method')}>
              <Select
                value={customText('method', 'POST')}
                options={methods('POST', 'PUT', 'PATCH')}
                onChange={(value) => set(['custom', 'method'], value)}
              />
            </Field>
            <Field
              label={t('Body format')}
              hint={t(
                'Standard = one flat JSON object with all article fields. Or use the Laravel format, the WordPress format, or build your own body.',
              )}
            >
              <Select
                value={format}
                options={[
                  { value: 'standard', label: t('Standard (flat JSON)') },
                  { value: 'ingest', label: t('Laravel / Shopify format') },
                  { value: 'wordpress', label: t('WordPress format') },
                  { value: 'template', label: t('My own body (template)') },
                ]}
                onChange={(value) => set(['custom', 'format'], value)}
              />
            </Field>
          </div>
          {format === 'template' && (
            <div>
              <Field
                label={t('Your request body (JSON)')}
                hint={t(
                  'Use {{variables}} inside the text. A value that is only a variable keeps its type, so lists stay lists.',
                )}
              >
                <textarea
                  className="mono"
                  rows={6}
                  value={customText('payload_template')}
                  placeholder={TEMPLATE_PLACEHOLDER}
                  onChange={(e) => set(['custom', 'payload_template'], e.target.value)}
                />
              </Field>
              <ProblemLine problem={checkTemplate(customText('payload_template'))} />
              <p className="muted small mono">
                {`${t('Variables')}: ${TEMPLATE_VARIABLES.map((v) => `{{${v}}}`).join('  ')}`}
              </p>
            </div>
          )}
          <details>
            <summary>{t('Updating an article that was already sent')}</summary>
            <div className="columns-2">
              <Field
                label={t('Address for updates (optional)')}
                hint={`${t('Use {id} for the id your API returned, e.g. ')}https://api.example.com/v1/articles/{id}${t(
                  '. Empty = send to the same address again.',
                )}`}
              >
                <input
                  value={customText('update_url')}
                  onChange={(e) => set(['custom', 'update_url'], e.target.value || undefined)}
                />
              </Field>
              <Field label={t('Update method')}>
                <Select
                  value={customText('update_method', 'PUT')}
                  options={methods('PUT', 'PATCH', 'POST')}
                  onChange={(value) => set(['custom', 'update_method'], value)}
                />
              </Field>
              <Field
                label={t('Where is the id in the answer? (optional)')}
                hint={t('For example data.id. Empty = Quillory looks for id, post_id and data.id.')}
              >
                <input
                  value={customText('id_path')}
                  onChange={(e) => set(['custom', 'id_path'], e.target.value || undefined)}
                />
              </Field>
            </div>
          </details>
        </div>
      )}
      <div className="test-row">
        <ActionButton
          action={editor.testing}
          className="button primary"
          disabled={address === ''}
          onClick={() => editor.runTest()}
        >
          {custom ? t('Send a test draft') : t('Test the connection')}
        </ActionButton>
        <span className={`test-message ${testColour}`}>{test.message}</span>
        {test.error !== '' && test.message.startsWith('✗') && (
          <ActionButton action={help} onClick={() => void help.run()}>
            {help.busy ? t('Thinking…') : t('Ask the AI what is wrong')}
          </ActionButton>
        )}
      </div>
      <ActionNotice action={editor.testing} />
      <ActionNotice action={help} />
      {test.help.text !== '' && (
        <div className={`keep-lines ${test.help.text.startsWith('✗') ? 'error-box' : 'info-box'}`}>
          {test.help.text}
        </div>
      )}
      <details className="advanced">
        <summary>{t('Advanced')}</summary>
        <div className="columns-2">
          <Field
            label={t('WordPress URL (price updates)')}
            hint={t(
              'Only for product articles: the main address of the WordPress site, used to update prices later.',
            )}
          >
            <input
              value={String(site.wordpress_url ?? '')}
              onChange={(e) => update((s) => ({ ...s, wordpress_url: e.target.value }))}
            />
          </Field>
          <Field
            label={t('Serper API key for this site (optional, overrides Settings)')}
            hint={t('Only if this site should use its own Serper account for competitor research.')}
          >
            <input
              type="password"
              value={String(site.serper_api_key ?? '')}
              onChange={(e) => update((s) => ({ ...s, serper_api_key: e.target.value }))}
            />
          </Field>
        </div>
      </details>
    </div>
  );
}
