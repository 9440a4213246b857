import { Check, Minus } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { api } from '../../bridge';
import { Page, Tabs, actedOn, useAction, told, NO_CHOICE } from '../../frame';
import { useLang } from '../../i18n';
import { Callout, CodeBlock, DownloadButton, GuideStep, ValueRow } from './widgets';
import {
  COMPARE_ROWS,
  CUSTOM_BODY,
  CUSTOM_TEMPLATE,
  LARAVEL_DISTRIBUTE,
  LARAVEL_ENV,
  LARAVEL_INSTALL,
  SHOPIFY_FILES,
  TABS,
  type Tab,
} from './guides';

// How articles reach each kind of website. Everything here is fixed text apart from the
// download results, which stay beside their buttons while the screen is open, across tabs.
export function IntegrationsScreen() {
  const { t } = useLang();
  const [tab, setTab] = useState<Tab>('WordPress');
  const [results, setResults] = useState<Record<string, string>>({});
  const downloadingLeft = {
    scope: NO_CHOICE,
    what: told('The plug-in was not saved', 'plug-in'),
    stale: null,
  };
  const downloading = useAction(
    (kind: string) =>
      api
        .integrationDownload({ kind })
        .then((path) => setResults((r) => ({ ...r, [kind]: t('Saved to {path}', { path }) }))),
    downloadingLeft,
  );
  const download = (kind: string, label: string) => (
    <DownloadButton
      label={label}
      action={downloading}
      acted={actedOn(downloading, kind)}
      result={results[kind] ?? ''}
      onPress={() => {
        setResults((r) => ({ ...r, [kind]: '' }));
        void downloading.run(kind);
      }}
    />
  );

  const wordpress = (
    <>
      <p>
        {t(
          'The Quillory plugin receives your articles, creates the post, handles categories, tags, FAQ, images (converted to WebP) and turns the [INTERNAL_LINK] placeholders into real links. This is the most complete integration.',
        )}
      </p>
      <GuideStep number={1} title={t('Install the plugin')}>
        <p>
          {t(
            'Download the plugin zip (version 2.4.0). Older versions cannot schedule posts or receive images from the app, so replace an older plugin with this one.',
          )}
        </p>
        {download('wordpress', t('Download the WordPress plugin (zip)'))}
        <p>{t('In WordPress: Plugins → Add New → Upload Plugin → choose the zip → Activate.')}</p>
      </GuideStep>
      <GuideStep number={2} title={t('Set a secret in the plugin')}>
        <p>
          {t(
            "Open the plugin's settings page in WordPress and enter a long random secret. You will use the same secret in the app.",
          )}
        </p>
      </GuideStep>
      <GuideStep number={3} title={t('Connect the site in the app')}>
        <p>{t('Sites → Connect site (or Edit) → step 2, Connect:')}</p>
        <ValueRow label={t('Platform')} value="WordPress" />
        <ValueRow
          label={t('Address articles are sent to')}
          value="https://your-site.example/wp-json/quillory/v1/article"
        />
        <ValueRow label={t('Secret')} value={t('the secret from step 2')} />
        <p>
          {t(
            "In the same step, press 'Test the connection'. A green message means WordPress answered.",
          )}
        </p>
      </GuideStep>
      <GuideStep number={4} title={t('What happens when you publish')}>
        <ul>
          <li>
            {t(
              'Publishing the same article again updates the existing post (it is found by its id), including status, FAQ and images.',
            )}
          </li>
          <li>
            {t(
              'A future publish date makes WordPress publish the post itself at that time, even if your computer is off.',
            )}
          </li>
          <li>
            {t("'Send as draft' creates the post as a draft so you can finish it in WordPress.")}
          </li>
          <li>
            {t('Product articles can have their prices updated automatically by the app (daily).')}
          </li>
        </ul>
      </GuideStep>
      <Callout tone="warn">
        {t(
          'If the test fails: check that the REST API is not blocked by a security plugin or firewall, that the site uses https, and that the secret is identical on both sides.',
        )}
      </Callout>
    </>
  );

  const laravel = (
    <>
      <p>
        {t(
          'The Laravel package adds an endpoint to your own application that receives articles, resolves internal link placeholders, rehosts images, builds the FAQ and saves the post in your database. It also links the articles of a cluster to each other.',
        )}
      </p>
      <GuideStep number={1} title={t('Install the package in your Laravel project')}>
        <CodeBlock text={LARAVEL_INSTALL} />
        <p>
          {t(
            "Not on Packagist for you? Download the package, unzip it into your project's packages/ folder and add it as a path repository in composer.json. Version 1.1.0 contains the endpoint the app publishes to; version 1.0.0 does not.",
          )}
        </p>
        {download('laravel', t('Download the Laravel package (zip)'))}
      </GuideStep>
      <GuideStep number={2} title={t('Choose a secret')}>
        <p>{t('Add to your .env (without a secret the endpoint stays switched off):')}</p>
        <CodeBlock text={LARAVEL_ENV} />
      </GuideStep>
      <GuideStep number={3} title={t('Use the built-in posts, or your own model')}>
        <p>
          {t(
            "By default articles are saved in the package's own tables (ql_blog_posts, ql_blog_categories). To save them in your existing blog table, point QUILLORY_POST_MODEL at your model and implement the BlogReceivable contract; see the package README.",
          )}
        </p>
      </GuideStep>
      <GuideStep number={4} title={t('Connect the site in the app')}>
        <ValueRow label={t('Platform')} value="Laravel" />
        <ValueRow
          label={t('Address articles are sent to')}
          value="https://your-app.example/quillory/ingest"
        />
        <ValueRow label={t('Secret')} value={t('the value of QUILLORY_INGEST_SECRET')} />
        <p>
          {t(
            "In the same step, press 'Test the connection'. A positive result means the address is right and the secret was accepted.",
          )}
        </p>
      </GuideStep>
      <GuideStep number={5} title={t('Link the cluster articles')}>
        <p>
          {t(
            'After publishing a batch, run the distribute command to add links between the articles of a cluster (pillar first):',
          )}
        </p>
        <CodeBlock text={LARAVEL_DISTRIBUTE} />
      </GuideStep>
      <Callout tone="info">
        {t(
          "Good to know: sending the same article again updates it (matched on the slug). A draft or a future date is sent as 'unpublished' — Laravel has no scheduling here, so publish it yourself later. The featured image must be a web address; an image generated on your computer is not sent.",
        )}
      </Callout>
      <Callout tone="warn">
        {t(
          'Test results: 401 = wrong secret. 503 = QUILLORY_INGEST_SECRET is not set on the server. 404 = wrong address (it must end in /quillory/ingest).',
        )}
      </Callout>
    </>
  );

  const shopify = (
    <>
      <p>
        {t(
          'Shopify has no installable plugin. Quillory offers a Liquid bundle for your theme that shows article types and related cluster articles. Publishing articles into Shopify is done by the Quillory Shopify app.',
        )}
      </p>
      <Callout tone="warn">
        {t(
          'Honest status: the Liquid bundle is complete, but sending articles from this desktop app to the Shopify app uses the same format as Laravel and has not been tested against a real Shopify store.',
        )}
      </Callout>
      <GuideStep number={1} title={t('Add the Liquid bundle to your theme')}>
        {download('shopify', t('Download the Shopify bundle (zip)'))}
        <p>
          {t(
            'Online Store → Themes → Edit code. Add these files from the plugin-shopify-quillory folder:',
          )}
        </p>
        <ul>
          {SHOPIFY_FILES.map((file) => (
            <li key={file}>
              <code className="mono">{file}</code>
            </li>
          ))}
        </ul>
      </GuideStep>
      <GuideStep number={2} title={t('Load the stylesheet and show the related articles')}>
        <p>{t('In layout/theme.liquid, inside <head>:')}</p>
        <CodeBlock text="{{ 'ql-quillory.css' | asset_url | stylesheet_tag }}" />
        <p>{t('At the bottom of your article template:')}</p>
        <CodeBlock text="{% render 'ql-related-cluster', article: article %}" />
      </GuideStep>
      <GuideStep number={3} title={t('Create the metafields')}>
        <p>{t('Settings → Custom data → Articles:')}</p>
        <ul>
          <li>
            <code className="mono">custom.article_type</code> —{' '}
            {t('single-line text (pillar, cluster, commercial, …)')}
          </li>
          <li>
            <code className="mono">custom.focus_keyword</code> — {t('single-line text')}
          </li>
          <li>
            <code className="mono">custom.cluster</code> — {t('list of article references')}
          </li>
          <li>
            <code className="mono">custom.pillar</code> — {t('article reference (optional)')}
          </li>
        </ul>
      </GuideStep>
      <GuideStep number={4} title={t('Publishing from the app')}>
        <ValueRow label={t('Platform')} value="Shopify" />
        <ValueRow
          label={t('Address articles are sent to')}
          value="https://your-shopify-app.example/api/article"
        />
        <ValueRow label={t('Secret')} value={t('the secret of your Shopify app')} />
        <p>
          {t(
            'The app sends title, body, handle, blog, tags, FAQ and the published flag, with the secret in the X-Quillory-Secret header.',
          )}
        </p>
      </GuideStep>
      <Callout tone="info">
        {t(
          'The bundle never changes the article text: sources and external links stay as they are. Inline link injection is skipped for articles that already contain links.',
        )}
      </Callout>
    </>
  );

  const custom = (
    <>
      <p>
        {t(
          'Use this when your website or system has its own API. Quillory sends every article as a JSON request to an address you choose, with the key the way your API expects it.',
        )}
      </p>
      <GuideStep number={1} title={t('Choose Custom API for the site')}>
        <p>{t('Sites → Connect site (or Edit) → step 2 → Custom API.')}</p>
        <ValueRow
          label={t('Address articles are sent to')}
          value="https://api.your-system.example/v1/articles"
        />
        <ValueRow label={t('API key / token')} value={t('the key your API gives you')} />
      </GuideStep>
      <GuideStep number={2} title={t('Tell it how to send the key')}>
        <ul>
          <li>
            <strong>{t('Bearer token')}</strong>:{' '}
            <code className="mono">Authorization: Bearer &lt;key&gt;</code>
          </li>
          <li>
            <strong>{t('Custom header')}</strong>: {t('your own header name, for example')}{' '}
            <code className="mono">X-API-Key: &lt;key&gt;</code>
          </li>
          <li>
            <strong>{t('Signature (HMAC)')}</strong>:{' '}
            {t('a SHA-256 signature of the body in the X-Webhook-Signature header')}
          </li>
        </ul>
      </GuideStep>
      <GuideStep number={3} title={t('Choose what the request looks like')}>
        <p>{t('The standard body is one flat JSON object:')}</p>
        <CodeBlock text={CUSTOM_BODY} />
        <p>
          {t('Or pick the Laravel or WordPress format, or write your own body with {{variables}}:')}
        </p>
        <CodeBlock text={CUSTOM_TEMPLATE} />
      </GuideStep>
      <GuideStep number={4} title={t('Updates and ids')}>
        <p>
          {t(
            'When your API answers with an id (id, post_id or data.id, or a path you choose), Quillory remembers it. Publishing the same article again then uses the update address (with {id}) and method, for example PUT ',
          )}
          <code className="mono">https://api.your-system.example/v1/articles/{'{id}'}</code>
          {t('. Without an update address the article is sent to the same address again.')}
        </p>
      </GuideStep>
      <GuideStep number={5} title={t('Test it')}>
        <p>
          {t(
            "'Send a test draft' sends one clearly marked test article (not published) and shows what your API answers, including its error message if it refuses. Delete the test article in your system afterwards.",
          )}
        </p>
      </GuideStep>
      <Callout tone="warn">
        {t(
          'Internal link placeholders like [INTERNAL_LINK: …] stay in the text unless your system resolves them. Images from your computer are only sent as base64 in the body.',
        )}
      </Callout>
    </>
  );

  const cell = (value: string) => {
    if (value === '✓') return <Check size={16} className="good" aria-label="✓" />;
    if (value === '–') return <Minus size={16} className="muted" aria-label="–" />;
    return t(value);
  };
  const compare = (
    <table className="compare-table">
      <thead>
        <tr>
          <th>{t('Feature')}</th>
          <th>WordPress</th>
          <th>Laravel</th>
          <th>Shopify</th>
          <th>{t('Custom API')}</th>
        </tr>
      </thead>
      <tbody>
        {COMPARE_ROWS.map(([feature, ...cells]) => (
          <tr key={feature}>
            <td>{t(feature)}</td>
            {cells.map((value, i) => (
              <td key={i}>{cell(value)}</td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );

  const content: Record<Tab, ReactNode> = {
    WordPress: wordpress,
    Laravel: laravel,
    Shopify: shopify,
    'Custom API': custom,
    Compare: compare,
  };

  return (
    <Page title={t('Integrations')}>
      <p className="muted">
        {t(
          'Quillory Desktop writes the article and sends it to your website. How it arrives depends on your platform. Choose the platform per site (Sites → Edit → Connect), enter the address and the secret, and press Test.',
        )}
      </p>
      <Tabs tabs={TABS} value={tab} onChange={setTab}>
        <div className="card guide">{content[tab]}</div>
      </Tabs>
    </Page>
  );
}
