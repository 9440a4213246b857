import { useState } from 'react';
import { api, type PlatformDetection } from '../../bridge';
import { ActionNotice, Field, useAction, STORES_NOTHING } from '../../frame';
import { useLang } from '../../i18n';
import type { Editor } from './editorState';
import { newSecret, suggestedAddress } from './rules';
import { withPlatform } from './site';

const ANSWERABLE = ['wordpress', 'laravel', 'shopify'] as const;
const NAMES: Record<string, string> = {
  wordpress: 'WordPress',
  laravel: 'Laravel',
  shopify: 'Shopify',
};

type Installed = 'yes' | 'no' | 'unsure';

interface Assistant {
  open: boolean;
  detection: PlatformDetection | null;
  platform: string;
  installed: Installed;
  secret: string;
  err: string;
  filled: '' | 'installed' | 'new';
}

const START: Assistant = {
  open: false,
  detection: null,
  platform: '',
  installed: 'unsure',
  secret: '',
  err: '',
  filled: '',
};

// Looks at the website, asks two questions and fills in the Connect step.
export function ConnectAssistant({ editor }: { editor: Editor }) {
  const { t } = useLang();
  const [a, setA] = useState<Assistant>(START);
  const { site } = editor;
  const domain = String(site.domain ?? '');
  const patch = (p: Partial<Assistant>) => setA((s) => ({ ...s, ...p }));

  // A detection serves the domain it was asked for: with another domain now in step 1, its
  // answer is dropped and the new domain is asked at once.
  const detect = useAction((asked: string) => api.detectPlatform({ domain: asked }), {
    ...STORES_NOTHING,
    scope: domain,
  });
  const detecting = detect.busy;

  // Opened again while a detection of this domain runs, the panel waits for that one.
  const start = () => {
    patch({ open: true, err: '', filled: '' });
    if (detecting) return;
    patch({ detection: null });
    detect.clear();
    if (domain.trim() === '') {
      patch({ err: t('Fill in the domain in step 1 first, then I can look at your website.') });
      return;
    }
    void detect.run(domain).then((detection) => {
      if (!detection) return;
      const preset = (ANSWERABLE as readonly string[]).includes(detection.platform)
        ? detection.platform
        : '';
      patch({
        detection,
        platform: preset,
        installed: detection.plugin_installed ? 'yes' : preset === 'shopify' ? 'unsure' : 'no',
      });
    });
  };

  const fill = () => {
    const p = a.platform;
    const detected = a.detection;
    const address =
      detected && detected.platform === p && detected.suggested_url
        ? detected.suggested_url
        : suggestedAddress(p, domain) || String(site.webhook_url ?? '');
    const pasted = a.installed === 'yes' && a.secret.trim() !== '';
    const current = String(site.api_key ?? '');
    const key = pasted ? a.secret.trim() : current !== '' ? current : newSecret();
    editor.update((s) => ({ ...withPlatform(s, p), webhook_url: address, api_key: key }));
    patch({ open: false, filled: pasted ? 'installed' : 'new' });
    if (pasted) editor.runTest({ platform: p, webhookUrl: address, apiKey: key });
    else editor.clearTest();
  };

  if (!a.open) {
    return (
      <div>
        <div className="info-box">
          <strong>{t('Not sure how to connect?')}</strong>{' '}
          {t('I look at your website, ask two short questions and fill in this step for you.')}{' '}
          <button type="button" className="button" onClick={start}>
            {t('Help me connect')}
          </button>
        </div>
        {a.filled !== '' && (
          <div className="ok-box">
            {a.filled === 'installed'
              ? t(
                  'Filled in with your existing secret. If the test below fails, check the secret in your plugin or .env.',
                )
              : t(
                  'Filled in. Next: install it on your website (download below), paste the secret from the Secret field into its settings, then press Test the connection.',
                )}
          </div>
        )}
      </div>
    );
  }

  const d = a.detection;
  let summary = '';
  if (d) {
    if (d.platform in NAMES) {
      summary = `${t('Your website looks like it is built with {platform}.', {
        platform: NAMES[d.platform],
      })} ${
        d.plugin_installed
          ? t('The Quillory plugin or package is already installed.')
          : t('I did not find the Quillory plugin or package on it yet.')
      }`;
    } else if (d.platform.startsWith('unsupported:')) {
      summary = `${t(
        'Your website looks like it is built with {platform}. Quillory cannot publish to it directly.',
        { platform: d.platform.slice('unsupported:'.length) },
      )} ${t(
        'You can still write articles here and copy them from the article editor into your site, use the Custom API option if your system has an API, or choose one of the platforms below if I am wrong.',
      )}`;
    } else {
      summary = t('I could not tell what your website is built with.');
    }
  }
  const choice = (active: boolean) => (active ? 'button primary' : 'button');

  return (
    <div className="card assistant">
      <div className="row-spread">
        <strong>{t('Connection assistant')}</strong>
        <button
          type="button"
          className="icon-button"
          aria-label={t('Close')}
          onClick={() => patch({ open: false })}
        >
          ✕
        </button>
      </div>
      {detecting && <p className="muted">{t('Looking at {domain}…', { domain })}</p>}
      <ActionNotice action={detect} />
      {a.err !== '' && (
        <p className="bad">
          ✗ {a.err}{' '}
          {domain.trim() === '' && (
            <button
              type="button"
              className="button"
              onClick={() => {
                patch({ open: false });
                editor.openStep(0);
              }}
            >
              {t('Go to step 1')}
            </button>
          )}
        </p>
      )}
      {d && !detecting && (
        <>
          <div className="grey-box">
            {summary}
            {d.evidence.length > 0 && (
              <div className="muted small">{d.evidence.map((line) => t(line)).join(' · ')}</div>
            )}
          </div>
          <p className="question">{t('1. What is your website built with?')}</p>
          <div className="button-row">
            {ANSWERABLE.map((p) => (
              <button
                key={p}
                type="button"
                className={choice(a.platform === p)}
                aria-pressed={a.platform === p}
                onClick={() => patch({ platform: p })}
              >
                {NAMES[p]}
              </button>
            ))}
          </div>
          {a.platform !== '' && (
            <>
              <p className="question">
                {t('2. Is the Quillory plugin or package already installed on your website?')}
              </p>
              <div className="button-row">
                {(
                  [
                    ['yes', 'Yes'],
                    ['no', 'No, not yet'],
                    ['unsure', 'I am not sure'],
                  ] as const
                ).map(([value, label]) => (
                  <button
                    key={value}
                    type="button"
                    className={choice(a.installed === value)}
                    aria-pressed={a.installed === value}
                    onClick={() => patch({ installed: value })}
                  >
                    {t(label)}
                  </button>
                ))}
              </div>
            </>
          )}
          {a.platform !== '' && a.installed === 'yes' && (
            <Field
              label={t('Paste the secret from your plugin settings (or .env)')}
              hint={t(
                'Leave it empty if you do not have it: I create a new one and you paste it into your website afterwards.',
              )}
            >
              <input
                className="mono"
                value={a.secret}
                onChange={(e) => patch({ secret: e.target.value })}
              />
            </Field>
          )}
          <div className="button-row">
            <button type="button" className="button" onClick={() => patch({ open: false })}>
              {t('Cancel')}
            </button>
            <button
              type="button"
              className="button primary"
              disabled={a.platform === ''}
              onClick={fill}
            >
              {t('Fill in the form for me')}
            </button>
          </div>
        </>
      )}
    </div>
  );
}
